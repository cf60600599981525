// The settings record (zanto/settings.h).  It is defined in the lowest layer
// because every layer reads it, the output engine and the Break poll first.
#include "zanto/settings.h"

settings_state settings;
