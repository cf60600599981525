// The version-7 graph's entries in the interpreter's hooks: a page opened
// by `gph open` inside a do-file or program is closed when that level
// ends with it still open, so a failing program leaves no graph half open.
#include "zanto/graph7/graph7.h"
#include "zanto/graph7/install.h"
#include "zanto/interp/interp.h"

namespace {

bool page_isopen() { return gph_state.open; }

void page_close(bool was_open)
{
    if (gph_state.open)
        grec_gphclose(was_open);
}

}  // namespace

void zanto_install_graph7()
{
    prog_hooks.graph_isopen = page_isopen;
    prog_hooks.graph_close = page_close;
}
