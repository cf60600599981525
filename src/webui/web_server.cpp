// The server of the web view (see web_server.h).  An HTTP request is
// answered and its connection closed, but for a browser's signed-in
// requests, whose connection is kept for its next request while its time to
// become the page lasts; the page's WebSocket stays open.  Input is
// capped everywhere: a request head at 16 KiB, a page message at 1 MiB;
// anything oversized or malformed closes that connection only.
//
// A peer without the page's key costs little: a connection that has not
// become the page within a few seconds is closed, the connections are
// capped, accepting pauses instead of spinning when no descriptor is left,
// and descriptors are kept in reserve for the session's own files.
//
// Nor can a flood of such peers keep a person with the address from
// signing in.  The system holds back a connection that sends nothing until
// it has been silent for a whole grace (time enough for a browser to send
// its request), so a browser's connection comes with its request, which is
// answered as it is accepted and then needs no place.  A newcomer that
// needs one makes room by closing, in this order, one refused, one whose
// grace is over, one in its grace whose request is still incomplete (a
// browser sends its request whole; a newcomer that sent nothing may not
// close that one), never one that has shown a secret in its grace (a
// WebSocket waiting to send its key, an answer on its way), never the page.
// The cookie is no secret from local programs (other local web servers
// receive it), so an upgraded WebSocket's grace is short: a browser sends
// the key as soon as the upgrade is answered, and one that has not proved
// it by then counts as unproven and gives way.
// When nothing can give way, newcomers wait in the system's queue until a
// grace ends or a connection closes.
#include "web_server.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "web_assets.h"
#include "ws_protocol.h"
#include "zanto/pal/pal.h"
#include "zanto/platform/plat_listen.h"
#include "zanto/platform/platform.h"

namespace {

// How long a connection may live without becoming the page (a request
// head arriving, its answer leaving, a WebSocket sending the key), and how
// long a closing connection may take to let its last output go.
constexpr std::uint32_t PENDING_MS = 5000;
// How long a connection keeps its place against newcomers: time enough for
// a browser to send its request after its connect; and for an upgraded
// WebSocket to send the key, which a browser does as soon as it reads the
// upgrade's answer.  A flood of upgrades that never send it then turns its
// places over quickly enough for the connections queued behind it (a
// sign-in among them) to be served within a fraction of a second.
constexpr std::uint32_t GRACE_MS = 3000, KEY_MS = 250;
// The sweep of overdue connections, and the pause after running out of descriptors.
constexpr unsigned SWEEP_MS = 1000, FULL_PAUSE_MS = 250;
// Connections at most, and descriptors kept for the session's own files.
constexpr int MAX_CONNS = 64, FD_RESERVE = 64;

struct connection {
    int fd = -1;
    int watch = 0;
    std::string in, out;
    bool websocket = false;
    bool kept = false;      // answered, and kept for its next request
    bool keyed = false;     // a WebSocket whose first message held the page's key
    bool closing = false;   // end once out has left
    bool sent_end = false;  // closing, out gone: read until the peer closes its end
    bool dead = false;
    bool spent = false;          // refused, or a WebSocket being closed: the first to make room
    bool silent = true;          // nothing received yet
    std::uint32_t deadline = 0;  // plat_ticks() by which it is closed (not for the keyed page)
    // plat_ticks() when its grace began: its accept (a grace earlier when the
    // system held it back silent), or its upgrade.
    std::uint32_t since = 0;
    ws_assembler assembler;
};

struct server_state {
    int listen_fd = -1, listen_watch = 0;
    web_secrets secrets;
    web_server_hooks hooks;
    std::vector<std::unique_ptr<connection>> conns;
    connection* page = nullptr;
    int fdlimit = 0, cap = MAX_CONNS;
    bool paused = false;  // accepting stopped (no descriptor left)
    std::uintptr_t sweep_timer = 0, resume_timer = 0;
};
server_state srv;

const char* common_headers =
    "Content-Security-Policy: default-src 'self'; img-src 'self' blob:; frame-ancestors 'none'; "
    "base-uri 'none'; form-action 'none'\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n";

void update_events(connection& c)
{
    if (c.dead)
        return;
    pal_setfdevents(c.watch, static_cast<short>(PAL_POLLIN | (c.out.empty() ? 0 : PAL_POLLOUT)));
}

bool overdue(std::uint32_t deadline) { return static_cast<std::int32_t>(plat_ticks() - deadline) >= 0; }

void resume_accepting()
{
    if (!srv.paused || srv.listen_fd < 0)
        return;
    srv.paused = false;
    if (srv.resume_timer)
        pal_killtimer(0, srv.resume_timer), srv.resume_timer = 0;
    pal_setfdevents(srv.listen_watch, PAL_POLLIN);
}

void resume_timer(pal_hwnd, unsigned, std::uintptr_t id, std::uint32_t)
{
    pal_killtimer(0, id);
    if (srv.resume_timer == id)
        srv.resume_timer = 0;
    resume_accepting();
}

// Stops watching the listening socket (a waiting connection would make the
// poll return at once, again and again) for ms.
void pause_accepting(unsigned ms)
{
    if (srv.paused)
        return;
    srv.paused = true;
    pal_setfdevents(srv.listen_watch, 0);
    srv.resume_timer = pal_settimer(0, 0, ms, resume_timer);
}

void kill(connection& c)
{
    if (c.dead)
        return;
    c.dead = true;
    pal_unwatchfd(c.watch);
    plat_closesocket(c.fd);
    c.fd = -1;
    if (srv.page == &c)
        srv.page = nullptr;
    // A place, and a descriptor, are free: a waiting connection may have them.
    resume_accepting();
}

void set_closing(connection& c)
{
    if (!c.closing)
        c.deadline = plat_ticks() + PENDING_MS;
    c.closing = true;
}

int live_connections()
{
    int n = 0;
    for (const auto& c : srv.conns)
        n += c->dead ? 0 : 1;
    return n;
}

// How firmly a connection holds its place: the lowest gives way first.
enum class hold {
    spent,    // refused, or a WebSocket being closed
    expired,  // its grace is over (also one the system held back silent)
    pending,  // in its grace, its request still incomplete
    proven,   // in its grace, past a secret: a WebSocket before its key, an answer leaving
    page,     // the page, or a page being replaced: never pushed out
};

// A connection's grace: a WebSocket's for its key, a kept connection's for
// its next request (a browser loading the page sends it at once), else a
// request's.
std::uint32_t grace_of(const connection& c) { return (c.websocket || c.kept) && !c.closing ? KEY_MS : GRACE_MS; }

hold standing(const connection& c, std::uint32_t now)
{
    if (c.keyed)
        return hold::page;
    if (c.spent)
        return hold::spent;
    if (now - c.since >= grace_of(c))
        return hold::expired;
    return c.websocket || c.closing || c.kept ? hold::proven : hold::pending;
}

// The connection that gives way, holding its place no more firmly than
// most: the lowest standing, the oldest grace among equals.  Null when none.
connection* giving_way(hold most)
{
    const std::uint32_t now = plat_ticks();
    connection* out = nullptr;
    hold out_hold = most;
    for (auto& c : srv.conns) {
        if (c->dead)
            continue;
        const hold h = standing(*c, now);
        if (h > most)
            continue;
        if (!out || h < out_hold || (h == out_hold && now - c->since > now - out->since))
            out = c.get(), out_hold = h;
    }
    return out;
}

// Milliseconds until the first grace ends (every place held, none giving way).
unsigned until_grace_ends()
{
    const std::uint32_t now = plat_ticks();
    std::uint32_t wait = FULL_PAUSE_MS;
    for (const auto& c : srv.conns)
        if (!c->dead && !c->keyed && now - c->since < grace_of(*c))
            wait = std::min(wait, grace_of(*c) - (now - c->since));
    return std::max<unsigned>(wait, 1);
}

// Closes the connections past their time.
void sweep(pal_hwnd, unsigned, std::uintptr_t, std::uint32_t)
{
    for (auto& c : srv.conns)
        if (!c->dead && (!c->keyed || c->closing) && overdue(c->deadline))
            kill(*c);
}

// A closing connection whose last output has left ends its sending and is
// read, what comes discarded, until its peer closes too (or its time is up).
// Closed outright while the peer's messages still arrive it would be reset,
// and a browser whose reply to a close frame meets a reset reports a broken
// connection instead of the close code it was sent.
void end_sending(connection& c)
{
    if (!c.sent_end) {
        c.sent_end = true;
        if (!plat_shutdownsend(c.fd)) {
            kill(c);
            return;
        }
    }
    update_events(c);
}

void send_now(connection& c)
{
    while (!c.out.empty()) {
        const long n = plat_send(c.fd, c.out.data(), c.out.size());
        if (n < 0) {
            if (plat_wouldblock(plat_neterror()))
                break;
            kill(c);
            return;
        }
        c.out.erase(0, static_cast<std::size_t>(n));
    }
    if (c.out.empty() && c.closing) {
        end_sending(c);
        return;
    }
    update_events(c);
}

// An answer; the connection ends once it has left, unless kept for the
// next request (keep_open).
void answer(connection& c, const std::string& status, const std::string& extra, const std::string& body = {},
            bool keep_open = false)
{
    c.out += "HTTP/1.1 " + status + "\r\n" + common_headers + extra + "Content-Length: " + std::to_string(body.size()) +
             (keep_open ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + body;
    if (keep_open)
        c.kept = true, c.since = plat_ticks();
    else
        set_closing(c);
}

// Whether a request asks for its connection to be kept for the next one, as
// a browser's do: HTTP/1.1 and "keep-alive" among its Connection header's words.
bool asks_keepalive(const http_request& req)
{
    if (req.version != "HTTP/1.1")
        return false;
    std::string words = req.header("connection");
    for (char& ch : words)
        ch = static_cast<char>(ch | 0x20);
    std::size_t at = 0;
    while (at < words.size()) {
        std::size_t end = words.find(',', at);
        if (end == std::string::npos)
            end = words.size();
        std::string_view w(words.data() + at, end - at);
        while (!w.empty() && (w.front() == ' ' || w.front() == '\t'))
            w.remove_prefix(1);
        while (!w.empty() && (w.back() == ' ' || w.back() == '\t'))
            w.remove_suffix(1);
        if (w == "keep-alive")
            return true;
        at = end + 1;
    }
    return false;
}

// Answers a signed-in request (the sign-in's redirect, an asset).  A browser
// loading the page asks to keep the connection: it then sends the page's
// next requests over it, so that under a flood the load waits for places in
// the system's queue once rather than once per file.  Past the cookie, which
// proves nothing to local programs, it holds its place as briefly as an
// upgraded WebSocket waiting for the key: a short grace from each answer
// (a browser sends its next request at once), then it gives way to a
// newcomer like any past its grace.  It is closed, like every connection
// not yet the page, when its time since its accept is up (its last answer,
// given when less than a grace of that time is left, ends it).
void answer_signedin(connection& c, const http_request& req, const std::string& status, const std::string& extra,
                     const std::string& body = {})
{
    // Kept only while a grace of its time remains: a last answer is never
    // cut short by the end of that time (a closing answer has its own).
    const auto left = static_cast<std::int32_t>(c.deadline - plat_ticks());
    answer(c, status, extra, body, asks_keepalive(req) && left >= static_cast<std::int32_t>(GRACE_MS));
}

// Refuses a request: says how to get back in, and nothing of the request or the secrets.
void refuse(connection& c)
{
    answer(c, "403 Forbidden", "Content-Type: text/plain; charset=utf-8\r\n", WEB_REFUSED);
    c.spent = true;
}

void close_page(connection& c, int code)
{
    std::string payload;
    payload += static_cast<char>((code >> 8) & 0xff);
    payload += static_cast<char>(code & 0xff);
    c.out += ws_encode(WS_CLOSE, payload);
    set_closing(c);
    c.spent = true;
    if (srv.page == &c)
        srv.page = nullptr;
}

// The close code of a WebSocket whose first message was not the page's key.
constexpr int CLOSE_NOKEY = 4003;

// The page's first message holds its key: only then is it the page.  One
// page at a time: the newer replaces the older, which is told so.
void take_key(connection& c, int op, const std::string& msg)
{
    if (op != WS_TEXT || !web_secretequal(msg, srv.secrets.key)) {
        close_page(c, CLOSE_NOKEY);
        return;
    }
    c.keyed = true;
    if (connection* old = srv.page; old && old != &c) {
        old->out += ws_encode(WS_TEXT, R"({"t":"replaced"})");
        close_page(*old, 1000);
        send_now(*old);
    }
    srv.page = &c;
    if (srv.hooks.page_opened)
        srv.hooks.page_opened();
}

// A page message through the program; an allocation it cannot have
// (whatever the decoder let through) closes the connection, never the program.
bool hear(const std::string& msg)
{
    try {
        return srv.hooks.page_message && srv.hooks.page_message(msg);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

void serve_request(connection& c, const http_request& req)
{
    const web_decision d = web_authorize(req, srv.secrets);
    switch (d.route) {
    case web_route::forbid: refuse(c); return;
    case web_route::login:
        // The browser keeps the address's fragment (the page's key) across
        // the redirect; the server never sees it.
        answer_signedin(c, req, "303 See Other",
                        "Location: /\r\nSet-Cookie: " + web_cookiename(srv.secrets) + "=" + srv.secrets.cookie +
                            "; Path=/; HttpOnly; SameSite=Strict\r\n");
        return;
    case web_route::asset: {
        const web_assetfile* f = web_asset(d.asset);
        answer_signedin(c, req, "200 OK", std::string("Content-Type: ") + web_contenttype(d.asset) + "\r\n",
                        std::string(reinterpret_cast<const char*>(f->data), f->size));
        return;
    }
    case web_route::upgrade: {
        const std::string key = req.header("sec-websocket-key");
        std::string upgrade = req.header("upgrade");
        for (char& ch : upgrade)
            ch = static_cast<char>(ch | 0x20);
        if (upgrade != "websocket" || req.header("sec-websocket-version") != "13" || key.size() != 24) {
            refuse(c);
            return;
        }
        c.out += "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Accept: " +
                 ws_acceptkey(key) + "\r\n" + common_headers + "\r\n";
        // Not the page yet: its first message must hold the key (take_key),
        // within the time any connection has to become the page.  A browser
        // sends it as soon as it reads this answer: a new, short grace for that.
        c.websocket = true;
        c.since = plat_ticks();
        return;
    }
    }
}

void read_websocket(connection& c)
{
    for (;;) {
        ws_frame f;
        const ws_parse p = ws_takeframe(c.in, f);
        if (p == ws_parse::more)
            return;
        if (p == ws_parse::bad) {
            c.in.clear();
            close_page(c, 1009);
            return;
        }
        int op = 0;
        std::string msg;
        switch (c.assembler.feed(f, &op, &msg)) {
        case ws_assembler::result::none: break;
        case ws_assembler::result::bad:
            c.in.clear();
            close_page(c, 1002);
            return;
        case ws_assembler::result::control:
            if (f.opcode == WS_PING)
                c.out += ws_encode(WS_PONG, f.payload);
            else if (f.opcode == WS_CLOSE) {
                c.in.clear();
                close_page(c, 1000);
                return;
            }
            break;
        case ws_assembler::result::message:
            if (!c.keyed) {
                take_key(c, op, msg);
                if (c.closing) {
                    c.in.clear();
                    return;
                }
                break;
            }
            // Only the current page is heard; binary messages are not part of its protocol.
            if (srv.page != &c || op != WS_TEXT || !hear(msg)) {
                c.in.clear();
                close_page(c, 1007);
                return;
            }
            break;
        }
    }
}

void on_readable(connection& c)
{
    char buf[16384];
    for (;;) {
        const long n = plat_recv(c.fd, buf, sizeof buf);
        if (n == 0) {
            kill(c);
            return;
        }
        if (n < 0) {
            if (plat_wouldblock(plat_neterror()))
                break;
            kill(c);
            return;
        }
        c.silent = false;
        if (c.closing)
            continue;  // nothing more is read from a connection on its way out
        c.in.append(buf, static_cast<std::size_t>(n));
        if (c.websocket) {
            read_websocket(c);
        } else {
            // A kept connection may bring its next request in the same read.
            while (!c.websocket && !c.closing && !c.in.empty()) {
                http_request req;
                const http_parse p = http_parsehead(c.in, req);
                if (p == http_parse::more)
                    break;
                if (p == http_parse::bad) {
                    c.in.clear();
                    answer(c, "400 Bad Request", "");
                    c.spent = true;
                } else {
                    c.in.erase(0, req.headlen);
                    serve_request(c, req);
                }
            }
            // What came after an upgrade's request, before its answer could
            // have arrived, is not the key; nothing is read after a last answer.
            if (c.websocket || c.closing)
                c.in.clear();
        }
        if (c.in.size() > 2 * WS_MESSAGECAP) {  // never grows without bound
            kill(c);
            return;
        }
    }
}

void on_connection(connection* c, short revents)
{
    if (c->dead)
        return;
    if (revents & (PAL_POLLIN | PAL_POLLHUP | PAL_POLLERR))
        on_readable(*c);
    if (c->dead)
        return;
    if (revents & PAL_POLLNVAL) {
        kill(*c);
        return;
    }
    send_now(*c);
}

// Closes the connection that gives way to a newcomer, holding its place no
// more firmly than most, when there is one.  A WebSocket past its grace may
// have sent the key since the poll last looked, and a kept connection its
// next request: what it sent is read first, and one that proves the key, or
// whose request is being answered, keeps its place.
void make_room(hold most)
{
    while (connection* out = giving_way(most)) {
        if ((out->websocket || out->kept) && !out->keyed && !out->closing) {
            on_readable(*out);
            if (out->dead)
                return;  // its peer had closed it: a place is free
            if (standing(*out, plat_ticks()) > most)
                continue;
        }
        kill(*out);
        return;
    }
}

void on_listen(int, short)
{
    // A bounded batch: the poll comes back for the rest.
    for (int n = 0; n < MAX_CONNS; ++n) {
        // The next one may need a place: it is accepted only when one is
        // free or can be freed; else it waits in the system's queue until
        // the first grace ends (or a connection closes).
        if (live_connections() >= srv.cap && !giving_way(hold::pending)) {
            pause_accepting(until_grace_ends());
            return;
        }
        const int fd = plat_accept(srv.listen_fd);
        if (fd == PLAT_ACCEPT_FULL) {
            pause_accepting(FULL_PAUSE_MS);
            return;
        }
        if (fd < 0)
            return;
        // The descriptors above the reserve line are the session's own.
        if (!plat_peer_isloopback(fd) || fd >= srv.fdlimit - FD_RESERVE) {
            plat_closesocket(fd);
            if (fd >= srv.fdlimit - FD_RESERVE) {
                pause_accepting(FULL_PAUSE_MS);
                return;
            }
            continue;
        }
        auto c = std::make_unique<connection>();
        c->fd = fd;
        c->deadline = plat_ticks() + PENDING_MS;
        c->since = plat_ticks();  // its grace: its request is on its way
        connection* raw = c.get();
        c->watch = pal_watchfd(fd, PAL_POLLIN, [raw](int, short ev) { on_connection(raw, ev); });
        srv.conns.push_back(std::move(c));
        // A browser's request is usually there already: it is answered now,
        // and one answered at once takes no place.
        on_connection(raw, PAL_POLLIN);
        // One with nothing to read was held back by the system for a whole
        // grace of silence: it has had its grace.
        if (!raw->dead && raw->silent)
            raw->since = plat_ticks() - GRACE_MS;
        // Over the cap, room is made by one holding its place no more firmly
        // than the newcomer (which is one of them) nor than an incomplete request.
        if (!raw->dead && live_connections() > srv.cap)
            make_room(std::min(standing(*raw, plat_ticks()), hold::pending));
    }
}

// Before each wait: the bridge's output for the page, then POLLOUT where
// output waits, and the closed connections freed.
void prepoll(bool idle)
{
    if (srv.page && srv.hooks.flush) {
        try {
            srv.hooks.flush(idle);
        } catch (const std::bad_alloc&) {
            if (srv.page)
                close_page(*srv.page, 1011);
        } catch (const std::length_error&) {
            if (srv.page)
                close_page(*srv.page, 1011);
        }
    }
    for (auto& c : srv.conns)
        if (!c->dead && !c->out.empty())
            send_now(*c);
    std::erase_if(srv.conns, [](const std::unique_ptr<connection>& c) { return c->dead; });
}

}  // namespace

bool web_serve(int port, web_server_hooks hooks)
{
    if (!web_makesecrets(srv.secrets))
        return false;
    int bound = 0;
    srv.listen_fd = plat_listen_loopback(port, &bound, GRACE_MS);
    if (srv.listen_fd < 0)
        return false;
    srv.secrets.port = bound;
    srv.hooks = std::move(hooks);
    srv.fdlimit = plat_fdlimit();
    srv.cap = std::clamp((srv.fdlimit - FD_RESERVE) / 2, 4, MAX_CONNS);
    srv.listen_watch = pal_watchfd(srv.listen_fd, PAL_POLLIN, on_listen);
    srv.sweep_timer = pal_settimer(0, 0, SWEEP_MS, sweep);
    pal_setprepoll(prepoll);
    return true;
}

const web_secrets& web_serversecrets() { return srv.secrets; }

std::string web_serverurl()
{
    return "http://127.0.0.1:" + std::to_string(srv.secrets.port) + "/?t=" + srv.secrets.token + "#" + srv.secrets.key;
}

void web_sendpage(const std::string& msg)
{
    if (srv.page)
        srv.page->out += ws_encode(WS_TEXT, msg);
}

void web_sendpagebinary(const std::string& data)
{
    if (srv.page)
        srv.page->out += ws_encode(WS_BINARY, data);
}

bool web_pageconnected() { return srv.page != nullptr; }

void web_stop(const std::string& farewell, int ms)
{
    if (srv.listen_fd < 0)
        return;
    pal_setprepoll(nullptr);
    if (srv.sweep_timer)
        pal_killtimer(0, srv.sweep_timer), srv.sweep_timer = 0;
    if (srv.resume_timer)
        pal_killtimer(0, srv.resume_timer), srv.resume_timer = 0;
    pal_unwatchfd(srv.listen_watch);
    plat_closesocket(srv.listen_fd);
    srv.listen_fd = -1;
    if (srv.page) {
        srv.page->out += ws_encode(WS_TEXT, farewell);
        close_page(*srv.page, 1001);
    }
    const std::uint32_t start = plat_ticks();
    for (;;) {
        bool waiting = false;
        for (auto& c : srv.conns) {
            if (c->dead || c->out.empty())
                continue;
            send_now(*c);
            if (!c->dead && !c->out.empty()) {
                waiting = true;
                plat_waitfd(c->fd, PLAT_WAIT_WRITE, 20);
            }
        }
        if (!waiting || plat_ticks() - start >= static_cast<std::uint32_t>(ms))
            break;
    }
    for (auto& c : srv.conns)
        kill(*c);
    srv.conns.clear();
}
