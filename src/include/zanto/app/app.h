// The whole program (src/app): what the executable and the test driver run.
#pragma once

// Installs every library's hooks and the command table (app_install), then
// hands the command line to the front end, which makes its windows and runs
// the interpreter's main routine.  Returns the exit status.
int zanto_main(int argc, char** argv);
