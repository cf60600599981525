// What the graph recorder serves through the settings hooks (platform):
// c(jitterseed), which the c() lookup of the settings commands answers with a
// new seed from the jitter generator at each reading.
#include "zanto/render/grec.h"
#include "zanto/render/install.h"
#include "zanto/platform/settings.h"

void zanto_install_render()
{
    settings_hooks.jitterseed = [] { return static_cast<double>(grec_newjitterseed()); };
}
