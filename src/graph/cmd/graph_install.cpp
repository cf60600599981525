// Start-up of the graph commands: the hooks through which expressions, the
// extended macro functions, the file command, `discard` and the exit reach
// the sersets.
#include "graph_cmd.h"
#include "zanto/expr/expr.h"
#include "zanto/datafiles/filecmd.h"
#include "zanto/core/graph_hooks.h"
#include "zanto/graph_cmd/install.h"
#include "zanto/graph/serset.h"

namespace {

// The file command's buffered handle as a serset byte stream.
long handle_read(void* ctx, void* buf, long n)
{
    const long r = fcmd_read(*static_cast<fcmd_handle*>(ctx), buf, n, true);
    return r < 0 ? -1 : r;
}

bool handle_write(void* ctx, const void* buf, long n) { return fcmd_write(*static_cast<fcmd_handle*>(ctx), buf, n); }

int blockwrite(fcmd_handle& h)
{
    const int rc = ser_blockwrite(ser_stream{&h, handle_read, handle_write});
    return rc < 0 ? 0 : rc;  // nothing is written when no serset is current
}

int blockread(fcmd_handle& h) { return ser_blockread(ser_stream{&h, handle_read, handle_write}); }

}  // namespace

void zanto_install_graph()
{
    ser_inittoc();
    expr_hooks.servalue = ser_exprnum;
    expr_hooks.serstr = ser_exprstr;
    ser_hooks.macrofn = ser_macrofn;
    ser_hooks.blockwrite = blockwrite;
    ser_hooks.blockread = blockread;
    ser_hooks.dropall = ser_dropall;
}
