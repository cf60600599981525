// The program: start-up, the command table and the wiring of the hooks
// through which lower layers reach the libraries above them.
#pragma once

// The whole life of the program: start-up, profile.do, the first command,
// the main loop or batch end, exit.  Returns the process exit status.
int prog_main(int argc, char** argv);

// Hands the one command table (command_table.def) to the dispatcher.
void app_setcommands();

// Fills every hook record and hands over the command table; start-up calls it
// first, and so do tests that run lines through the whole program.
void app_install();
