// The zanto executable: chooses the temporary directory and claims an
// instance, registers the HTTP client and the checksum check of downloads
// with the file layer, the class system's and the estimation results' hooks
// with the interpreter and the summary loops with the serset seam, then hands
// the command line to the front end, which makes its windows and runs the
// interpreter's main routine.  Switches begin with "/" or "-" (batch mode:
// -b do file.do).
#include "zanto/checksum.h"
#include "zanto/classes.h"
#include "zanto/estimation.h"
#include "zanto/fileio.h"
#include "zanto/frontend.h"
#include "zanto/http.h"
#include "zanto/paths.h"
#include "zanto/stats.h"

int main(int argc, char** argv)
{
    init_tempdir();
    http_register();
    // Downloaded files are checked against the ".sum" file beside their
    // source while `set checksum` is on.
    fio_state.verify = cksum_verify_download;
    cls_install();
    est_register();
    stats_install();
    return win_main(argc, argv);
}
