// Signal handlers: the only asynchronous entry of the system.
#include "zanto/platform.h"

#include <csignal>

void plat_catchsignals(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // Interrupted reads and writes are restarted; waits (nanosleep) still end
    // early so that a Break is noticed without delay.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGABRT, &sa, nullptr);
}
