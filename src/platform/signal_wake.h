// The wake pipe of the signal handlers (os_signals.cpp), read by the poll of
// the pump (os_poll.cpp): a signal caught at any moment ends the next wait.
#pragma once

int plat_signalwakefd();      // the read end, or -1 before the handlers are set
void plat_signalwakedrain();  // empties it
