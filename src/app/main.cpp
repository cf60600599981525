// The zanto executable: chooses the temporary directory and claims an
// instance, then hands the command line to the program's main routine.
// Switches begin with "/" or "-" (batch mode: -b do file.do).
#include "app_private.h"
#include "zanto/paths.h"

int main(int argc, char** argv)
{
    init_tempdir();
    return prog_main(argc, argv);
}
