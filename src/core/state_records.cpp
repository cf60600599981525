// Definitions of the process-wide records declared in src/include.
#include "zanto/class_hooks.h"
#include "zanto/settings.h"
#include "zanto/interp_state.h"
#include "zanto/matrix_state.h"

settings_state settings;
interp_state_t interp_state;
mat_state_t mat_state;
cls_hooks_t cls_hooks;
