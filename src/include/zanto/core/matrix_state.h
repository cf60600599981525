// The matrix store's process-wide record.  It is declared apart from the rest
// of the matrix interface because the layers below the matrix library (the
// expression compiler's pool reset, the dispatcher) set the current matrix
// namespace before every command.
#pragma once

struct mat_state_t {
    // The values namespace in which mat_open, mat_create, mat_store, mat_find
    // and mat_rename look matrices up: 5 (the estimation results) after the
    // reset before every command, 9 (user matrices) inside the matrix command.
    int curns = 5;
    // Set by mat_sweepinv_ridge: 1 when at least one retry with an inflated
    // diagonal was made (the maximizer reads it after the call).
    unsigned char sweep_ridged = 0;
};

extern mat_state_t mat_state;

// Saves the current matrix namespace and restores it when it goes out of scope.
class mat_nsguard {
public:
    mat_nsguard() : saved_(mat_state.curns) {}
    explicit mat_nsguard(int ns) : saved_(mat_state.curns) { mat_state.curns = ns; }
    ~mat_nsguard() { mat_state.curns = saved_; }
    mat_nsguard(const mat_nsguard&) = delete;
    mat_nsguard& operator=(const mat_nsguard&) = delete;

private:
    int saved_;
};
