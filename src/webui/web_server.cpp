// The server of the web view (see web_server.h).  HTTP requests are answered
// once and the connection closed; the page's WebSocket stays open.  Input is
// capped everywhere: a request head at 16 KiB, a page message at 1 MiB;
// anything oversized or malformed closes that connection only.
#include "web_server.h"

#include <memory>
#include <vector>

#include "web_assets.h"
#include "ws_protocol.h"
#include "zanto/pal.h"
#include "zanto/plat_listen.h"
#include "zanto/platform.h"

namespace {

struct connection {
    int fd = -1;
    int watch = 0;
    std::string in, out;
    bool websocket = false;
    bool closing = false;      // close once out has left
    bool dead = false;
    ws_assembler assembler;
};

struct server_state {
    int listen_fd = -1, listen_watch = 0;
    web_secrets secrets;
    web_server_hooks hooks;
    std::vector<std::unique_ptr<connection>> conns;
    connection* page = nullptr;
};
server_state srv;

const char* common_headers =
    "Content-Security-Policy: default-src 'self'; img-src 'self' blob:; frame-ancestors 'none'; "
    "base-uri 'none'; form-action 'none'\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n";

void update_events(connection& c) {
    if (c.dead) return;
    pal_setfdevents(c.watch, static_cast<short>(PAL_POLLIN | (c.out.empty() ? 0 : PAL_POLLOUT)));
}

void kill(connection& c) {
    if (c.dead) return;
    c.dead = true;
    pal_unwatchfd(c.watch);
    plat_closesocket(c.fd);
    c.fd = -1;
    if (srv.page == &c) srv.page = nullptr;
}

void send_now(connection& c) {
    while (!c.out.empty()) {
        const long n = plat_send(c.fd, c.out.data(), c.out.size());
        if (n < 0) {
            if (plat_wouldblock(plat_neterror())) break;
            kill(c);
            return;
        }
        c.out.erase(0, static_cast<std::size_t>(n));
    }
    if (c.out.empty() && c.closing) {
        kill(c);
        return;
    }
    update_events(c);
}

void answer(connection& c, const std::string& status, const std::string& extra, const std::string& body = {}) {
    c.out += "HTTP/1.1 " + status + "\r\n" + common_headers + extra + "Content-Length: " +
             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    c.closing = true;
}

void close_page(connection& c, int code) {
    std::string payload;
    payload += static_cast<char>((code >> 8) & 0xff);
    payload += static_cast<char>(code & 0xff);
    c.out += ws_encode(WS_CLOSE, payload);
    c.closing = true;
    if (srv.page == &c) srv.page = nullptr;
}

void serve_request(connection& c, const http_request& req) {
    const web_decision d = web_authorize(req, srv.secrets);
    switch (d.route) {
    case web_route::forbid: answer(c, "403 Forbidden", ""); return;
    case web_route::login:
        answer(c, "303 See Other",
               "Location: /\r\nSet-Cookie: " + std::string(WEB_COOKIE) + "=" + srv.secrets.cookie +
                   "; Path=/; HttpOnly; SameSite=Strict\r\n");
        return;
    case web_route::asset: {
        const web_assetfile* f = web_asset(d.asset);
        answer(c, "200 OK", std::string("Content-Type: ") + web_contenttype(d.asset) + "\r\n",
               std::string(reinterpret_cast<const char*>(f->data), f->size));
        return;
    }
    case web_route::upgrade: {
        const std::string key = req.header("sec-websocket-key");
        std::string upgrade = req.header("upgrade");
        for (char& ch : upgrade) ch = static_cast<char>(ch | 0x20);
        if (upgrade != "websocket" || req.header("sec-websocket-version") != "13" || key.size() != 24) {
            answer(c, "403 Forbidden", "");
            return;
        }
        c.out += "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Accept: " + ws_acceptkey(key) + "\r\n" + common_headers + "\r\n";
        c.websocket = true;
        // One page at a time: the newer replaces the older, which is told so.
        if (connection* old = srv.page; old && old != &c) {
            old->out += ws_encode(WS_TEXT, R"({"t":"replaced"})");
            close_page(*old, 1000);
            send_now(*old);
        }
        srv.page = &c;
        if (srv.hooks.page_opened) srv.hooks.page_opened();
        return;
    }
    }
}

void read_websocket(connection& c) {
    for (;;) {
        ws_frame f;
        const ws_parse p = ws_takeframe(c.in, f);
        if (p == ws_parse::more) return;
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
            if (f.opcode == WS_PING) c.out += ws_encode(WS_PONG, f.payload);
            else if (f.opcode == WS_CLOSE) {
                c.in.clear();
                close_page(c, 1000);
                return;
            }
            break;
        case ws_assembler::result::message:
            // Only the current page is heard; binary messages are not part of its protocol.
            if (srv.page != &c || op != WS_TEXT || !srv.hooks.page_message || !srv.hooks.page_message(msg)) {
                c.in.clear();
                close_page(c, 1007);
                return;
            }
            break;
        }
    }
}

void on_readable(connection& c) {
    char buf[16384];
    for (;;) {
        const long n = plat_recv(c.fd, buf, sizeof buf);
        if (n == 0) {
            kill(c);
            return;
        }
        if (n < 0) {
            if (plat_wouldblock(plat_neterror())) break;
            kill(c);
            return;
        }
        if (c.closing) continue;   // nothing more is read from a connection on its way out
        c.in.append(buf, static_cast<std::size_t>(n));
        if (c.websocket) {
            read_websocket(c);
        } else {
            http_request req;
            const http_parse p = http_parsehead(c.in, req);
            if (p == http_parse::more) continue;
            c.in.clear();
            if (p == http_parse::bad) answer(c, "400 Bad Request", "");
            else serve_request(c, req);
        }
        if (c.in.size() > 2 * WS_MESSAGECAP) {   // never grows without bound
            kill(c);
            return;
        }
    }
}

void on_connection(connection* c, short revents) {
    if (c->dead) return;
    if (revents & (PAL_POLLIN | PAL_POLLHUP | PAL_POLLERR)) on_readable(*c);
    if (c->dead) return;
    if (revents & PAL_POLLNVAL) {
        kill(*c);
        return;
    }
    send_now(*c);
}

void on_listen(int, short) {
    for (;;) {
        const int fd = plat_accept(srv.listen_fd);
        if (fd < 0) return;
        if (!plat_peer_isloopback(fd)) {
            plat_closesocket(fd);
            continue;
        }
        auto c = std::make_unique<connection>();
        c->fd = fd;
        connection* raw = c.get();
        c->watch = pal_watchfd(fd, PAL_POLLIN, [raw](int, short ev) { on_connection(raw, ev); });
        srv.conns.push_back(std::move(c));
    }
}

// Before each wait: the bridge's output for the page, then POLLOUT where
// output waits, and the closed connections freed.
void prepoll() {
    if (srv.page && srv.hooks.flush) srv.hooks.flush();
    for (auto& c : srv.conns)
        if (!c->dead && !c->out.empty()) send_now(*c);
    std::erase_if(srv.conns, [](const std::unique_ptr<connection>& c) { return c->dead; });
}

}  // namespace

bool web_serve(int port, web_server_hooks hooks) {
    if (!web_makesecrets(srv.secrets)) return false;
    int bound = 0;
    srv.listen_fd = plat_listen_loopback(port, &bound);
    if (srv.listen_fd < 0) return false;
    srv.secrets.port = bound;
    srv.hooks = std::move(hooks);
    srv.listen_watch = pal_watchfd(srv.listen_fd, PAL_POLLIN, on_listen);
    pal_setprepoll(prepoll);
    return true;
}

const web_secrets& web_serversecrets() { return srv.secrets; }

std::string web_serverurl() {
    return "http://127.0.0.1:" + std::to_string(srv.secrets.port) + "/?t=" + srv.secrets.token;
}

void web_sendpage(const std::string& msg) {
    if (srv.page) srv.page->out += ws_encode(WS_TEXT, msg);
}

void web_sendpagebinary(const std::string& data) {
    if (srv.page) srv.page->out += ws_encode(WS_BINARY, data);
}

bool web_pageconnected() { return srv.page != nullptr; }

void web_stop(const std::string& farewell, int ms) {
    if (srv.listen_fd < 0) return;
    pal_setprepoll(nullptr);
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
            if (c->dead || c->out.empty()) continue;
            send_now(*c);
            if (!c->dead && !c->out.empty()) {
                waiting = true;
                plat_waitfd(c->fd, PLAT_WAIT_WRITE, 20);
            }
        }
        if (!waiting || plat_ticks() - start >= static_cast<std::uint32_t>(ms)) break;
    }
    for (auto& c : srv.conns) kill(*c);
    srv.conns.clear();
}
