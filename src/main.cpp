// The zanto executable: chooses the temporary directory and claims an
// instance, installs the checks the file layer calls, then hands the
// command line to the interpreter's core main routine.  Switches begin with "/" or "-" (batch mode: -b do file.do).
#include "zanto/checksum.h"
#include "zanto/fileio.h"
#include "zanto/interp.h"
#include "zanto/paths.h"

int main(int argc, char** argv)
{
    init_tempdir();
    // Downloaded files are checked against the ".sum" file beside their
    // source while `set checksum` is on.
    fio_state.verify = cksum_verify_download;
    return prog_main(argc, argv);
}
