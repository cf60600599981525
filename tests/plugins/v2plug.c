/* A plug-in built for interface version 2.0, which this system refuses. */
#include "zanto/interp_cmd/zanto_plugin.h"

int32_t pginit(zanto_callbacks* table)
{
    (void)table;
    return (0 << 16) | 2;
}

int32_t zanto_entry(void) { return 0; }
