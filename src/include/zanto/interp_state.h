// The interpreter's process-wide record.  Fields are added by the interpreter
// as it grows; other subsystems read the few they need (the version setting).
#pragma once

struct interp_state_t {
    int version = 820;   // version x 100; saved and restored per do-file and program level
};

extern interp_state_t interp_state;
