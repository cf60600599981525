/* A library that exports no pginit. */
#include "zanto/zanto_plugin.h"

int32_t zanto_entry(void) { return 0; }
