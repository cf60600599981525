// Signal handlers: the only asynchronous entry of the system.
#include "zanto/platform.h"

#include <csignal>

namespace {

void (*signal_handler)(int) = nullptr;

void on_signal(int sig) {
    // An abort ends the program once the handler returns: the terminal gets
    // its modes back first.
    if (sig == SIGABRT) plat_term_restore_now();
    if (signal_handler) signal_handler(sig);
}

}  // namespace

void plat_catchsignals(void (*handler)(int)) {
    signal_handler = handler;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    // No automatic restart: a read waiting on the terminal and a sleep both
    // end when the signal arrives, so that a Break is noticed without delay.
    // Writes retry by themselves (plat_write).
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGABRT, &sa, nullptr);
}
