// Definitions of the process-wide records declared in src/include that the
// layers from core up read: the interpreter's, the matrix store's current
// namespace (reset before every command by the expression library) and the
// class system's hooks (called from core up, filled by the class library).
#include "zanto/core/class_hooks.h"
#include "zanto/core/graph_hooks.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/matrix_state.h"

interp_state_t interp_state;
mat_state_t mat_state;
cls_hooks_t cls_hooks;
ser_hooks_t ser_hooks;
