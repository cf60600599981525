// The one waiting call of the window layer's pump: poll() over a set of
// descriptors.  A signal ends the wait (no automatic restart), so that a
// Break is noticed at once.
#include <poll.h>

#include <vector>

#include "zanto/platform.h"

int plat_poll(plat_pollfd* fds, std::size_t n, int timeout_ms) {
    std::vector<pollfd> p(n);
    for (std::size_t i = 0; i < n; ++i) {
        p[i].fd = fds[i].fd;
        p[i].events = fds[i].events;
        p[i].revents = 0;
    }
    const int r = ::poll(p.data(), static_cast<nfds_t>(n), timeout_ms < 0 ? -1 : timeout_ms);
    for (std::size_t i = 0; i < n; ++i) fds[i].revents = r > 0 ? p[i].revents : 0;
    return r;
}
