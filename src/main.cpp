// The zanto executable: hands the command line to the interpreter's core main
// routine.  Switches begin with "/" or "-" (batch mode: -b do file.do).
#include "zanto/interp.h"

int main(int argc, char** argv)
{
    return prog_main(argc, argv);
}
