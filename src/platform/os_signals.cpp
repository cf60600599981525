// Signal handlers: the only asynchronous entry of the system.
#include "zanto/platform.h"

#include <csignal>

void plat_catchsignals(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // No automatic restart: a read waiting on the terminal and a sleep both
    // end when the signal arrives, so that a Break is noticed without delay.
    // Writes retry by themselves (plat_write).
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGABRT, &sa, nullptr);
}
