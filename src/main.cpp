// The zanto executable: chooses the temporary directory and claims an
// instance, then hands the command line to the interpreter's core main
// routine.  Switches begin with "/" or "-" (batch mode: -b do file.do).
#include "zanto/estimation.h"
#include "zanto/interp.h"
#include "zanto/paths.h"

int main(int argc, char** argv)
{
    init_tempdir();
    est_register();
    return prog_main(argc, argv);
}
