// The listening side of the network for the web view: a TCP socket bound to
// the loopback address only, accepted connections and the peer check, random
// bytes for secrets.
#pragma once
#include <cstddef>
#include <string>

// A non-blocking listening socket on 127.0.0.1:port (0: the system picks a
// port); the port bound goes to *bound.  -1 when it cannot be made.  Its
// queue of connections waiting to be accepted is as long as the system
// allows, so that a connection waits there for its turn rather than losing
// its handshake while others hold every place the caller keeps.  With
// hold_silent_ms, the system holds a connection back until its peer sends
// something, or, when it sends nothing, for at least that long (rounded up
// to the system's own steps): a connection accepted with nothing to read
// has been silent that long.
int plat_listen_loopback(int port, int* bound, unsigned hold_silent_ms = 0);
// The next waiting connection, non-blocking, closed on exec and sending small
// messages at once (no Nagle delay); -1 when none, PLAT_ACCEPT_FULL when the
// process or the system has no descriptor (or memory) left for it: the
// connection stays waiting, so the caller must stop asking for a while.
inline constexpr int PLAT_ACCEPT_FULL = -2;
int plat_accept(int listen_fd);
// The process's limit of open descriptors (its soft limit).
int plat_fdlimit();
// Ends what is sent on an accepted connection (its peer reads the end of
// the stream) while what the peer still sends can be read: true on success.
bool plat_shutdownsend(int fd);
// True when the connection's peer address is 127.0.0.1.
bool plat_peer_isloopback(int fd);
// The local address of a socket as "a.b.c.d" (empty when unknown).
std::string plat_sockname(int fd);
// n random bytes from the kernel's generator; false when it fails.
bool plat_random(void* buf, std::size_t n);
