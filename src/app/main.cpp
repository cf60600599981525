// The zanto executable: chooses the temporary directory and claims an
// instance, then runs the program (zanto_main: the hooks and the command
// table installed, the front end making its windows and running the
// interpreter's main routine).  Switches begin with "/" or "-" (batch mode:
// -b do file.do).
#include "zanto/app.h"
#include "zanto/paths.h"

int main(int argc, char** argv)
{
    init_tempdir();
    return zanto_main(argc, argv);
}
