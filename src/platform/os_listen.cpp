// The server side of the loopback network (the web view): a listening socket
// bound to 127.0.0.1 only, accepting without blocking, the peer check, the
// kernel's random bytes.
#include "zanto/platform/plat_listen.h"
#include "sys_names.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

int plat_listen_loopback(int port, int* bound, unsigned hold_silent_ms)
{
    if (port < 0 || port > 65535)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The kernel keeps a silent connection among its half-made ones (its
    // peer believes it connected) until data comes or the time is up.
    const int hold = static_cast<int>((hold_silent_ms + 999) / 1000);
    if (hold > 0 && ::setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &hold, sizeof hold) != 0) {
        ::close(fd);
        return -1;
    }
    struct sockaddr_in sin {};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<std::uint16_t>(port));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sin;
    if (::bind(fd, reinterpret_cast<struct sockaddr*>(&sin), sizeof sin) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<struct sockaddr*>(&sin), &len) != 0) {
        ::close(fd);
        return -1;
    }
    if (bound)
        *bound = ntohs(sin.sin_port);
    return fd;
}

int plat_accept(int listen_fd)
{
    for (;;) {
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            // Small messages go at once: held back for the peer's delayed
            // acknowledgement, an answer would wait about 40 ms.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
        if (fd >= 0)
            return fd;
        switch (errno) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO: continue;  // that connection is gone; the next may wait
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM: return PLAT_ACCEPT_FULL;
        default: return -1;
        }
    }
}

int plat_fdlimit()
{
    struct rlimit rl {};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > 1 << 20)
        return 1 << 20;
    return static_cast<int>(rl.rlim_cur);
}

bool plat_shutdownsend(int fd) { return ::shutdown(fd, SHUT_WR) == 0; }

bool plat_peer_isloopback(int fd)
{
    struct sockaddr_in sin {};
    socklen_t len = sizeof sin;
    if (::getpeername(fd, reinterpret_cast<struct sockaddr*>(&sin), &len) != 0 || sin.sin_family != AF_INET)
        return false;
    return ntohl(sin.sin_addr.s_addr) == INADDR_LOOPBACK;
}

std::string plat_sockname(int fd)
{
    struct sockaddr_in sin {};
    socklen_t len = sizeof sin;
    if (::getsockname(fd, reinterpret_cast<struct sockaddr*>(&sin), &len) != 0 || sin.sin_family != AF_INET)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET, &sin.sin_addr, text, sizeof text) ? text : "";
}

bool plat_random(void* buf, std::size_t n)
{
    auto* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
        const ssize_t got = ::getrandom(p, n, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}
