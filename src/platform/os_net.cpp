// IPv4 TCP sockets and host lookup for the HTTP client.  The sockets are
// non-blocking; every wait on one goes through plat_waitfd (a poll), so the
// client never spins.
#include "zanto/platform/platform.h"
#include "zanto/platform/held_files.h"
#include "sys_names.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int last_neterr = 0;

int fail()
{
    last_neterr = errno;
    return -1;
}
}  // namespace

int plat_resolve4(const char* name, std::uint32_t* addr)
{
    if (name == nullptr || *name == '\0')
        return EAI_NONAME;
    // Names under the reserved domain "invalid" never resolve: they are
    // refused without asking the resolver, so a placeholder address sends
    // nothing off the machine.
    const std::size_t n = std::strlen(name);
    const char* const tld = ".invalid";
    const std::size_t t = std::strlen(tld);
    const std::size_t trail = name[n - 1] == '.' ? 1 : 0;
    if (n >= t + trail && strncasecmp(name + n - t - trail, tld, t) == 0)
        return EAI_NONAME;
    struct addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* res = nullptr;
    const int rc = ::getaddrinfo(name, nullptr, &hints, &res);
    if (rc != 0)
        return rc;
    int out = EAI_NONAME;
    for (const struct addrinfo* p = res; p != nullptr; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addr != nullptr) {
            const auto* sin = reinterpret_cast<const struct sockaddr_in*>(p->ai_addr);
            *addr = sin->sin_addr.s_addr;  // the copy is ours; res is freed below
            out = 0;
            break;
        }
    }
    ::freeaddrinfo(res);
    return out;
}

const plat_sockparams& plat_sockconsts()
{
    static const plat_sockparams p{AF_INET, SOCK_STREAM, 0, static_cast<unsigned long>(FIONBIO), SOL_SOCKET, SO_ERROR};
    return p;
}

int plat_tcpsocket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd >= 0 ? fd : fail();
}

int plat_setnonblock(int fd)
{
    int on = 1;
    return ::ioctl(fd, FIONBIO, &on) == 0 ? 0 : fail();
}

int plat_connect4(int fd, std::uint32_t addr, int port)
{
    if (port < 0 || port > 65535) {
        last_neterr = EINVAL;
        return -1;
    }
    struct sockaddr_in sin {};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<std::uint16_t>(port));
    sin.sin_addr.s_addr = addr;
    return ::connect(fd, reinterpret_cast<const struct sockaddr*>(&sin), sizeof sin) == 0 ? 0 : fail();
}

int plat_sockerror(int fd, int* err)
{
    int value = 0;
    socklen_t len = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &value, &len) != 0)
        return fail();
    *err = value;
    return 0;
}

long plat_send(int fd, const void* buf, std::size_t n)
{
    const ssize_t r = ::send(fd, buf, n, MSG_NOSIGNAL);
    return r >= 0 ? static_cast<long>(r) : fail();
}

long plat_recv(int fd, void* buf, std::size_t n)
{
    const ssize_t r = ::recv(fd, buf, n, 0);
    return r >= 0 ? static_cast<long>(r) : fail();
}

int plat_closesocket(int fd) { return ::close(fd) == 0 ? 0 : fail(); }

int plat_neterror() { return last_neterr; }

bool plat_wouldblock(int err)
{
    // A connection under way, or a call cut short by a signal (the Break
    // key): the caller waits and asks again, testing for Break first.
    return err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS || err == EINTR;
}

int plat_waitfd(int fd, int events, int ms)
{
    struct pollfd p {};
    p.fd = fd;
    p.events =
        static_cast<short>(((events & PLAT_WAIT_READ) ? POLLIN : 0) | ((events & PLAT_WAIT_WRITE) ? POLLOUT : 0));
    const int r = ::poll(&p, 1, ms < 0 ? 0 : ms);
    if (r < 0)
        return errno == EINTR ? 0 : fail();
    return r > 0 ? 1 : 0;
}

bool plat_lexists(const char* path)
{
    struct stat st;
    if (path == nullptr || *path == '\0')
        return false;
    const plat_sysname sys(path);
    const plat_atpath at = plat_heldat(sys.c_str());
    return ::fstatat(at.dirfd, at.name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}
