// Definitions of the process-wide records declared in src/include.
#include "zanto/settings.h"
#include "zanto/interp_state.h"
#include "zanto/matrix_state.h"

settings_state settings;
interp_state_t interp_state;
mat_state_t mat_state;
