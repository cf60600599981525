// What the data-file commands serve to the interpreter: temporary `file`
// handles close with their level, a snapshot preserved at a level is
// restored when it ends, and at exit open postfiles and handles are closed
// so that what was written reaches the files; and the file layer checks
// downloads against their checksums.
#include "zanto/datafiles/checksum.h"
#include "zanto/datafiles/dtafile.h"
#include "zanto/core/fileio.h"
#include "zanto/datafiles/filecmd.h"
#include "zanto/datafiles/install.h"
#include "zanto/interp/interp.h"

namespace {

void close_at_exit()
{
    post_closeall();
    fcmd_closeall();
}

void restore_at_level_end() { pres_levelend(); }

}  // namespace

void zanto_install_datafiles()
{
    // Downloaded files are checked against the ".sum" file beside their
    // source while `set checksum` is on.
    fio_state.verify = cksum_verify_download;
    prog_hooks.level_mark = fcmd_levelmark;
    prog_hooks.level_close = fcmd_closetemp;
    prog_hooks.level_restore = restore_at_level_end;
    prog_hooks.at_exit = close_at_exit;
}
