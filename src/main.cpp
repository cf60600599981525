// The zanto executable: chooses the temporary directory and claims an
// instance, registers the HTTP client with the file layer, then hands the
// command line to the interpreter's core main routine.  Switches begin with "/" or "-" (batch mode: -b do file.do).
#include "zanto/http.h"
#include "zanto/interp.h"
#include "zanto/paths.h"

int main(int argc, char** argv)
{
    init_tempdir();
    http_register();
    return prog_main(argc, argv);
}
