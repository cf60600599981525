// What the programs run by plat_runwait (the shell escape, printing) read as
// their standard input.
#pragma once

// True (the default): the system's own standard input, the terminal the
// user types at.  False: /dev/null, for runs where the terminal is no source
// of the system's keys (the web page types them, or a batch run): nobody
// would answer a program that reads it, so it sees the end of its input at
// once.  Their output goes where the system's own output and errors go.
void plat_childinput_terminal(bool terminal);
