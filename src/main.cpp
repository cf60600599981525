// The zanto executable: chooses the temporary directory and claims an
// instance, then hands the command line to the front end, which makes its
// windows and runs the interpreter's main routine.  Switches begin with "/"
// or "-" (batch mode: -b do file.do).
#include "zanto/frontend.h"
#include "zanto/paths.h"

int main(int argc, char** argv)
{
    init_tempdir();
    return win_main(argc, argv);
}
