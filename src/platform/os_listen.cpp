// The server side of the loopback network (the web view): a listening socket
// bound to 127.0.0.1 only, accepting without blocking, the peer check, the
// kernel's random bytes, and an owner-only file for the printed address.
#include "zanto/platform/plat_listen.h"
#include "sys_names.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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

namespace {

// What stands under name in the folder dirfd, looked at without following a
// link or opening it: true when nothing does or a regular file of this
// user's does (replacing it harms no one); errno ENOENT tells nothing.
bool replaceable(int dirfd, const char* name, bool& exists)
{
    struct stat st;
    exists = ::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists)
        return errno == ENOENT;
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

bool write_whole(int fd, const std::string& data)
{
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t put = ::write(fd, p, left);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    return true;
}

// Puts the finished temporary under name only while nothing stands there:
// an entry that appeared meanwhile is never replaced.
bool place_new(int dirfd, const char* tmp, const char* name)
{
    if (::renameat2(dirfd, tmp, dirfd, name, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the exclusive rename: a second name, made only
    // where none stands, then the temporary's name taken away.
    if (::linkat(dirfd, tmp, dirfd, name, 0) != 0)
        return false;
    ::unlinkat(dirfd, tmp, 0);
    return true;
}

}  // namespace

plat_privateresult plat_writeprivate(const char* path, const std::string& data)
{
    if (path == nullptr || *path == '\0')
        return PLAT_PRIVATE_FAILED;
    // The folder is opened once and every name is taken inside it.
    const std::string whole = plat_resolvename(path);
    const std::size_t slash = whole.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
    const std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return PLAT_PRIVATE_FAILED;
    const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0)
        return PLAT_PRIVATE_FAILED;
    plat_privateresult result = PLAT_PRIVATE_FAILED;
    bool existed = false;
    if (!replaceable(dirfd, name.c_str(), existed)) {
        const bool taken = existed;
        ::close(dirfd);
        return taken ? PLAT_PRIVATE_TAKEN : PLAT_PRIVATE_FAILED;
    }
    // The temporary: a name no one can know in advance, made exclusively.
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string tmp;
    int fd = -1;
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        unsigned char r[8];
        if (!plat_random(r, sizeof r))
            break;
        tmp = "." + name.substr(0, 200) + ".";
        for (unsigned char c : r)
            tmp += letters[c % 62];
        fd = ::openat(dirfd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd >= 0) {
        const bool written = ::fchmod(fd, 0600) == 0 && write_whole(fd, data);
        const bool closed = ::close(fd) == 0;
        if (written && closed) {
            // A file of this user's that stood there is replaced (in a folder
            // with the sticky bit no one else can have put another entry in
            // its place); otherwise the name must still be free.
            bool now = false;
            if (!replaceable(dirfd, name.c_str(), now))
                result = now ? PLAT_PRIVATE_TAKEN : PLAT_PRIVATE_FAILED;
            else if (now ? ::renameat(dirfd, tmp.c_str(), dirfd, name.c_str()) == 0
                         : place_new(dirfd, tmp.c_str(), name.c_str()))
                result = PLAT_PRIVATE_OK;
            else
                result = errno == EEXIST ? PLAT_PRIVATE_TAKEN : PLAT_PRIVATE_FAILED;
        }
        if (result != PLAT_PRIVATE_OK)
            ::unlinkat(dirfd, tmp.c_str(), 0);
    }
    ::close(dirfd);
    return result;
}
