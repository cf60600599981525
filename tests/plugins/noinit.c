/* A library that exports no pginit. */
#include "zanto/interp_cmd/zanto_plugin.h"

int32_t zanto_entry(void) { return 0; }
