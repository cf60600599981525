// Definitions of the process-wide records declared in src/include.
#include "zanto/interp_state.h"

interp_state_t interp_state;
