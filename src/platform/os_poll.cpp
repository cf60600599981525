// The one waiting call of the window layer's pump: poll() over a set of
// descriptors.  A signal ends the wait, so that a Break is noticed at once:
// one that arrives during the poll interrupts it (no automatic restart), and
// one that arrives just before it has written into the wake pipe, which the
// poll watches beside the caller's descriptors.
#include <poll.h>

#include <vector>

#include "zanto/platform/platform.h"

#include <cerrno>

#include "signal_wake.h"

int plat_poll(plat_pollfd* fds, std::size_t n, int timeout_ms)
{
    const int wake = plat_signalwakefd();
    std::vector<pollfd> p(n + (wake >= 0 ? 1 : 0));
    for (std::size_t i = 0; i < n; ++i) {
        p[i].fd = fds[i].fd;
        p[i].events = fds[i].events;
        p[i].revents = 0;
    }
    if (wake >= 0)
        p[n] = pollfd{wake, POLLIN, 0};
    int r = ::poll(p.data(), static_cast<nfds_t>(p.size()), timeout_ms < 0 ? -1 : timeout_ms);
    if (r < 0 || (wake >= 0 && (p[n].revents & POLLIN))) {
        // A signal ended the wait; the caller's descriptors are polled again
        // on its next wait.
        plat_signalwakedrain();
        for (std::size_t i = 0; i < n; ++i)
            fds[i].revents = 0;
        errno = EINTR;
        return -1;
    }
    for (std::size_t i = 0; i < n; ++i)
        fds[i].revents = r > 0 ? p[i].revents : 0;
    return r;
}
