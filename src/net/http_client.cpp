// The HTTP client's transfer: URL rules, host lookup through the cache, the
// non-blocking connection, the request lines, the response head and the body
// written to the local file.  Every wait for the network is one call of the
// front end's poll wait (con_waitfd) on the socket, followed by one count on
// the shared poll counter and a test for Break; the time-outs `timeout1`
// (connecting) and `timeout2` (each send or receive) are whole seconds.
#include "zanto/net/http.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

http_hooks_t http_hooks;
http_state_t http_state;

namespace {

constexpr int URL_MAX = 499;  // longest URL handed to the client
constexpr int HOST_MAX = 498;
constexpr int PATH_MAX_ = 2047;
constexpr int LINE_SIZE = 2048;     // the line buffer of the head and the body
constexpr int RECV_SIZE = 1024;     // the receive buffer of the head
constexpr int WAIT_SLICE_MS = 100;  // longest single wait: bounds how late a Break is seen

// Codes of http_getc besides the bytes.
enum : int { GETC_EOF = 1000, GETC_ERROR = 1001, GETC_BREAK = 1002, GETC_TIMEOUT = 1003 };
// Results of the waits.
enum : int { WAIT_FAILED = -1, WAIT_BREAK = -2, WAIT_TIMEOUT = -3 };

// The transfer state, reset at the start of every transfer.
struct http_conn_t {
    int file = -1;
    int port = 80;
    int socket = -1;
    int position = 0;    // index of the byte handed out last
    int filled = 0;      // bytes in the receive buffer
    int last = 0;        // the byte handed out last
    bool eos = false;    // no further receive is made
    int eos_code = 0;    // what http_getc gives from then on
    bool proxy = false;  // this transfer goes through the proxy
    std::string path;
    std::string host;
    std::string scheme;
    char rbuf[RECV_SIZE] = {};
    char line[LINE_SIZE] = {};
};
http_conn_t conn;

// ---- Hooks with their console defaults ------------------------------------

void status_line(const char* t) { (http_hooks.statusline ? http_hooks.statusline : out_statusline)(t); }
void status_set(const char* t) { (http_hooks.status ? http_hooks.status : out_status)(t); }
void status_add(const char* t) { (http_hooks.statusadd ? http_hooks.statusadd : out_statusadd)(t); }
void status_reset() { (http_hooks.statusreset ? http_hooks.statusreset : out_statusreset)(); }
int resolve(const char* name, std::uint32_t* addr)
{
    return (http_hooks.resolve ? http_hooks.resolve : plat_resolve4)(name, addr);
}

// ---- The debug trace ------------------------------------------------------

// One line of the socket trace in the error class, while `set debug` is on.
void trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void trace(const char* fmt, ...)
{
    if (!settings.debug)
        return;
    char buf[600];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    out_classguard keep;
    out_textin(OUT_ERROR, buf);
}

// A pointer-valued argument of the trace, in hexadecimal.
unsigned long long hexptr(const void* p)
{
    return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p));
}

// The data of a send as the trace shows it: the text, line ends written as
// \r and \n, and the credentials of a Proxy-Authorization line as stars.
std::string shown_data(const std::string& s)
{
    static const char auth[] = "Proxy-Authorization: Basic ";
    std::string t = s.compare(0, sizeof auth - 1, auth) == 0 ? std::string(auth) + "********\r\n" : s;
    std::string out = "\"";
    for (char c : t) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

// ---- Waiting --------------------------------------------------------------

// Milliseconds since start, unsigned so that the tick wrap does no harm.
std::uint32_t since(std::uint32_t start) { return plat_ticks() - start; }

// Counts one poll on the shared counter; at `pollrate` the periodic pump runs.
void count_poll() { (void)brk_poll(); }

// The next wait: at most one slice, and no longer than what is left of the
// time-out of `secs` whole seconds begun at start.
int slice(std::uint32_t start, int secs)
{
    const std::uint64_t limit = static_cast<std::uint64_t>(secs) * 1000;
    const std::uint32_t used = since(start);
    const std::uint64_t left = used >= limit ? 0 : limit - used;
    return left < WAIT_SLICE_MS ? static_cast<int>(left) : WAIT_SLICE_MS;
}

bool timed_out(std::uint32_t start, int secs)
{
    return since(start) / 1000 >= static_cast<std::uint32_t>(secs < 0 ? 0 : secs);
}

// ---- Sockets ----------------------------------------------------------------

// Closes the socket (http_close); the callers ignore the result.
int http_close()
{
    if (conn.socket < 0)
        return 0;
    const int s = conn.socket;
    conn.socket = -1;
    const int r = plat_closesocket(s);
    trace("closesocket(%d) = %d\n", s, r);
    if (r != 0) {
        trace("closesocket: SOCKET_ERROR: %d\n", plat_neterror());
        return -1;
    }
    return 0;
}

// Waits for the connection: 0 connected, or a WAIT_ code.
int http_connectwait(std::uint32_t addr, int port)
{
    int r = plat_connect4(conn.socket, addr, port);
    const int err = r == 0 ? 0 : plat_neterror();
    unsigned char sa[16] = {};  // stands for the address argument in the trace
    trace("connect(%d,%llx,%d) = %d\n", conn.socket, hexptr(sa), 16, r);
    if (r == 0)
        return 0;
    if (!plat_wouldblock(err)) {
        trace("connect: SOCKET_ERROR: %d\n", err);
        return WAIT_FAILED;
    }
    const std::uint32_t start = plat_ticks();
    for (;;) {
        const int ready = con_waitfd(conn.socket, PLAT_WAIT_WRITE, slice(start, settings.timeout1));
        int wset = 0, tv = 0;
        trace("select(%d,0,%llx,0,%llx,) = %d\n", 1, hexptr(&wset), hexptr(&tv), ready);
        if (ready < 0) {
            trace("select: SOCKET_ERROR: %d\n", plat_neterror());
            return WAIT_FAILED;
        }
        if (break_rc != 0)
            return WAIT_BREAK;
        if (ready > 0) {
            if (!settings.getsockopt)
                return 0;
            int pending = 0;
            const plat_sockparams& k = plat_sockconsts();
            const int g = plat_sockerror(conn.socket, &pending);
            int len = sizeof pending;
            trace("getsockopt(%d,%d,%d,%llx,%llx,) = %d\n", conn.socket, k.level, k.pending_error, hexptr(&pending),
                  hexptr(&len), g);
            if (g != 0) {
                trace("getsockopt: SOCKET_ERROR: %d\n", plat_neterror());
                return WAIT_FAILED;
            }
            if (pending != 0) {
                trace("select: SOCKET_ERROR: %d\n", pending);
                return WAIT_FAILED;
            }
            return 0;
        }
        count_poll();
        if (timed_out(start, settings.timeout1))
            return WAIT_TIMEOUT;
    }
}

// Socket, non-blocking mode, connection: 0 or a result.
int http_open(std::uint32_t addr, int port)
{
    status_line("opening connection (local)...");
    const plat_sockparams& k = plat_sockconsts();
    conn.socket = plat_tcpsocket();
    trace("socket(%d,%d,%d) = %d\n", k.family, k.type, k.protocol, conn.socket);
    if (conn.socket < 0) {
        trace("socket: SOCKET_ERROR: %d\n", plat_neterror());
        return HTTP_NOSOCKET;
    }
    int on = 1;
    const int nb = plat_setnonblock(conn.socket);
    trace("ioctlsocket(%d,%lx,%llx) = %d\n", conn.socket, k.nonblock_cmd, hexptr(&on), nb);
    if (nb != 0) {
        trace("could not set socket nonblocking\n");
        http_close();
        return HTTP_NONBLOCK;
    }
    status_line("contacting host...");
    const int w = http_connectwait(addr, port);
    if (w == 0)
        return 0;
    http_close();
    if (w == WAIT_BREAK)
        return HTTP_BREAK;
    if (w == WAIT_TIMEOUT)
        return HTTP_TIMEOUT;
    return conn.proxy ? HTTP_PROXYCONNECT : HTTP_NOCONNECT;
}

// One send on the non-blocking socket: the count sent, or a WAIT_ code.
long http_send(const std::string& data)
{
    const std::uint32_t start = plat_ticks();
    for (;;) {
        const long n = plat_send(conn.socket, data.data(), data.size());
        const int err = n >= 0 ? 0 : plat_neterror();
        trace("send(%d,%s,%zu,%x) = %ld)\n", conn.socket, shown_data(data).c_str(), data.size(), 0, n);
        if (n >= 0)
            return n;
        if (!plat_wouldblock(err)) {
            trace("send: SOCKET_ERROR: %d\n", err);
            return WAIT_FAILED;
        }
        con_waitfd(conn.socket, PLAT_WAIT_WRITE, slice(start, settings.timeout2));
        count_poll();
        if (break_rc != 0)
            return WAIT_BREAK;
        if (timed_out(start, settings.timeout2))
            return WAIT_TIMEOUT;
    }
}

// One receive into buf: the count (0 at the end of the stream), or a WAIT_ code.
long http_recv(char* buf, int size)
{
    const std::uint32_t start = plat_ticks();
    for (;;) {
        const long n = plat_recv(conn.socket, buf, static_cast<std::size_t>(size));
        const int err = n >= 0 ? 0 : plat_neterror();
        trace("recv(%d,%llx,%d,%x) = %ld\n", conn.socket, hexptr(buf), size, 0, n);
        if (n >= 0)
            return n;
        if (!plat_wouldblock(err)) {
            trace("recv: SOCKET_ERROR: %d\n", err);
            return WAIT_FAILED;
        }
        con_waitfd(conn.socket, PLAT_WAIT_READ, slice(start, settings.timeout2));
        count_poll();
        if (break_rc != 0)
            return WAIT_BREAK;
        if (timed_out(start, settings.timeout2))
            return WAIT_TIMEOUT;
    }
}

// Sends one line whole; a failure is stored as the transfer result.
int http_sendstr(const std::string& line)
{
    if (http_state.result != 0)
        return http_state.result;
    const long n = http_send(line);
    if (n == static_cast<long>(line.size()))
        return 0;
    trace("send failed with %ld\n", n);
    if (n == WAIT_TIMEOUT)
        http_state.result = HTTP_TIMEOUT;
    else if (n == WAIT_BREAK)
        http_state.result = HTTP_BREAK;
    else
        http_state.result = conn.proxy ? HTTP_PROXYSEND : HTTP_SENDFAIL;
    return http_state.result;
}

// ---- Request ------------------------------------------------------------------

std::string base64(const std::string& text)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(text[k])); };
    for (; i + 2 < text.size(); i += 3) {
        const unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    if (i + 1 == text.size()) {
        const unsigned v = byte(i) << 16;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == text.size()) {
        const unsigned v = byte(i) << 16 | byte(i + 1) << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += '=';
    }
    return out;
}

int http_request()
{
    status_line("requesting link...");
    const std::string port = std::to_string(conn.port);
    trace("send 1:\n");
    if (conn.proxy)
        http_sendstr("GET http://" + conn.host + ":" + port + conn.path + " HTTP/1.0\r\n");
    else
        http_sendstr("GET " + conn.path + " HTTP/1.0\r\n");
    if (conn.proxy && settings.httpproxyauth) {
        trace("send proxyauth:\n");
        http_sendstr("Proxy-Authorization: Basic " + base64(settings.httpproxyuser + ":" + settings.httpproxypw) +
                     "\r\n");
    }
    trace("send 2:\n");
    http_sendstr(conn.proxy ? "Proxy-Connection: Keep-Alive\r\n" : "Connection: Keep-Alive\r\n");
    trace("send 3:\n");
    char agent[64];
    std::snprintf(agent, sizeof agent, "User-Agent: Zanto/%d.%d (%s)\r\n", 8, 2, "Windows");
    http_sendstr(agent);
    trace("send 4:\n");
    http_sendstr("Host: " + conn.host + ":" + port + "\r\n");
    trace("send 5:\n");
    http_sendstr("Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n");
    trace("send 6:\n");
    http_sendstr("\r\n");
    trace("sends complete:\n");
    return http_state.result;
}

// ---- Response -----------------------------------------------------------------

// The next byte of the stream as a signed character value, or a GETC_ code.
int http_getc()
{
    if (conn.eos)
        return conn.eos_code;
    ++conn.position;
    if (conn.position >= conn.filled) {
        const long n = http_recv(conn.rbuf, RECV_SIZE);
        if (n <= 0) {
            // Sticky, so that a failure seen while looking behind a CR is
            // still reported by the next read.
            conn.eos = true;
            conn.position = 0;
            conn.filled = 0;
            conn.eos_code = n == 0              ? GETC_EOF
                            : n == WAIT_BREAK   ? GETC_BREAK
                            : n == WAIT_TIMEOUT ? GETC_TIMEOUT
                                                : GETC_ERROR;
            return conn.eos_code;
        }
        conn.position = 0;
        conn.filled = static_cast<int>(n);
    }
    conn.last = static_cast<signed char>(conn.rbuf[conn.position]);
    return conn.last;
}

// Hands the byte handed out last back to the stream.
void http_ungetc() { --conn.position; }

// One line of the head into conn.line, its end stored as one LF: 0 or a
// result (stored).
int http_readline(char* buf, int size)
{
    if (http_state.result != 0)
        return http_state.result;
    int n = 0;
    for (;;) {
        int c = http_getc();
        if (c >= GETC_EOF) {
            http_state.result = c == GETC_EOF     ? HTTP_EOF
                                : c == GETC_ERROR ? HTTP_RECVERR
                                : c == GETC_BREAK ? HTTP_BREAK
                                                  : HTTP_TIMEOUT;
            return http_state.result;
        }
        if (c == '\r') {
            const int next = http_getc();
            if (next < GETC_EOF && next != '\n')
                http_ungetc();
            c = '\n';
        }
        if (n + 1 >= size - 1) {
            http_state.result = HTTP_LONGLINE;
            return http_state.result;
        }
        buf[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buf[n] = '\0';
    return 0;
}

// The code of a status line ("HTTP/1.0 200 OK"): 0 and the code, -1 when the
// line is not a status line, 1 when the code does not convert.
int status_code(const char* line, int* code)
{
    const char* blank = std::strchr(line, ' ');
    if (blank == nullptr)
        return -1;
    const char* p = blank + 1;
    int digits = 0;
    while (p[digits] >= '0' && p[digits] <= '9')
        ++digits;
    if (p[digits] != ' ' || digits >= 5)
        return -1;
    if (digits == 0)
        return 1;
    *code = 0;
    for (int i = 0; i < digits; ++i)
        *code = *code * 10 + (p[i] - '0');
    return 0;
}

// The content length behind "content-length: ": true and the value, false
// when it is not a run of digits that fits (then the length counts as not given).
bool content_length(const char* text, std::int64_t* out)
{
    std::int64_t v = 0;
    int digits = 0;
    for (; text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        if (digits >= 18)
            return false;
        v = v * 10 + (text[digits] - '0');
    }
    if (digits == 0)
        return false;
    *out = v;
    return true;
}

// Writes body bytes to the local file; a failure resets the status bar and
// stores result 9.
bool write_body(const char* data, long n)
{
    if (n <= 0)
        return true;
    if (!fio_writechk(conn.file, data, static_cast<std::size_t>(n)))
        return true;
    status_reset();
    http_state.result = HTTP_WRITEERR;
    return false;
}

int http_response()
{
    if (http_state.result != 0)
        return http_state.result;
    fio_clearerr();
    status_line("receiving...");
    char* line = conn.line;
    if (const int r = http_readline(line, LINE_SIZE)) {
        trace("readline returned %d\n", r);
        return r;
    }
    bool redirect = false;
    int code = 0;
    const int st = status_code(line, &code);
    if (st == 1)
        return http_state.result = HTTP_BADSTATUS;
    if (st == 0) {
        if (code >= 500 && code <= 599)
            return http_state.result = HTTP_SERVERERR;
        if (code == 401)
            return http_state.result = HTTP_UNAUTHORIZED;
        if (code == 404)
            return HTTP_NOTFOUND;
        if (code >= 400 && code <= 499)
            return http_state.result = HTTP_REFUSED;
        if (code == 301 || code == 302)
            redirect = true;
    }

    // The head.
    std::int64_t length = 0;
    bool given = false;
    for (;;) {
        if (break_rc != 0)
            return http_state.result = HTTP_BREAK;
        if (const int r = http_readline(line, LINE_SIZE)) {
            trace("readline returned %d\n", r);
            return r;
        }
        for (char* p = line; *p; ++p)
            if (*p >= 'A' && *p <= 'Z')
                *p = static_cast<char>(*p - 'A' + 'a');
        if (redirect && std::strncmp(line, "location: ", 10) == 0) {
            std::string loc = line + 10;
            while (!loc.empty() && (loc.back() == '\n' || loc.back() == '\r'))
                loc.pop_back();
            http_state.location = loc;
            return http_state.result = code;
        }
        if (std::strncmp(line, "content-length: ", 16) == 0) {
            given = content_length(line + 16, &length);
            if (!given)
                length = 0;
        } else if (line[0] == '\r' || line[0] == '\n') {
            break;
        }
    }
    if (redirect) {
        http_state.location.clear();
        return http_state.result = code;
    }

    // The body: what is left in the receive buffer, then pieces of 2,048 bytes.
    std::int64_t received = 0;
    if (length > 0)
        status_set("Percent complete: 0");
    // A body is what its Content-Length announces: bytes the server sends
    // beyond it are not part of the file and are dropped.
    const auto within = [&](long n) {
        return given && n > length - received ? static_cast<long>(length - received) : n;
    };
    const long left = conn.filled - (conn.position + 1);
    if (left > 0) {
        const long keep = within(left);
        if (!write_body(conn.rbuf + conn.position + 1, keep))
            return http_state.result;
        received += keep;
        conn.position = conn.filled - 1;
    }
    int shown = 0;
    long n = 0;
    while (!(given && received >= length) && !conn.eos) {
        n = http_recv(line, LINE_SIZE);
        if (n < 1)
            break;
        n = within(n);
        received += n;
        count_poll();
        if (break_rc != 0) {
            status_reset();
            return http_state.result = HTTP_BREAK;
        }
        if (length > 0) {
            const int step = static_cast<int>(received * 1000 / length / 25);
            if (step != shown) {
                shown = step;
                if (step % 4 == 0 && step >= 4 && step <= 40)
                    status_add(std::to_string(step / 4 * 10).c_str());
                else
                    status_add(".");
            }
        }
        if (!write_body(line, n))
            return http_state.result;
    }
    if (n == WAIT_TIMEOUT)
        return http_state.result = HTTP_TIMEOUT;
    if (n == WAIT_BREAK)
        return HTTP_BREAK;
    if (n == WAIT_FAILED)
        return http_state.result = HTTP_RECVERR;
    if (length > 0) {
        status_add("...done");
        status_reset();
        if (received < length)
            return http_state.result = HTTP_EOF;
    } else {
        status_line("done");
    }
    return 0;
}

// ---- The transfer -------------------------------------------------------------

int http_transfer()
{
    status_line("looking up host...");
    const std::string name = conn.proxy ? settings.httpproxyhost : conn.host;
    const int port = conn.proxy ? settings.httpproxyport : conn.port;
    if (conn.proxy && name.empty())
        return HTTP_NOPROXY;
    std::uint32_t addr = 0;
    if (!http_state.cache_name.empty() && name == http_state.cache_name && http_state.cache_uses <= 20) {
        addr = http_state.cache_addr;
        ++http_state.cache_uses;
    } else {
        const int err = resolve(name.c_str(), &addr);
        if (err != 0) {
            http_state.cache_name.clear();
            http_state.cache_uses = 0;
            trace("gethostbyname: error %d\n", err);
            status_reset();
            return conn.proxy ? HTTP_NOPROXY : HTTP_NOHOST;
        }
        http_state.cache_name = name;
        http_state.cache_addr = addr;
        http_state.cache_uses = 0;
    }
    if (const int r = http_open(addr, port)) {
        status_reset();
        return r;
    }
    http_request();
    const int r = http_response();
    http_close();
    status_reset();
    return r;
}

// The URL's parts into conn: 0 or the result of a malformed URL.
int parse_url(const char* url)
{
    const std::size_t len = std::strlen(url);
    if (len < 4)
        return HTTP_BADSCHEME;
    if (len > static_cast<std::size_t>(URL_MAX))
        return HTTP_BADURL;
    std::size_t i = 0;
    while (i < len && ((url[i] >= 'a' && url[i] <= 'z') || (url[i] >= 'A' && url[i] <= 'Z')))
        ++i;
    if (i < 1 || i > 9 || url[i] != ':' || url[i + 1] != '/' || url[i + 2] != '/')
        return HTTP_BADSCHEME;
    conn.scheme.assign(url, i);
    for (char& c : conn.scheme)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (conn.scheme != "http")
        return HTTP_BADSCHEME;
    const char* rest = url + i + 3;
    // The host ends at the port, the path or a query: "http://host?q" has
    // no path and is refused below, not looked up as the name "host?q".
    const std::size_t hostlen = std::strcspn(rest, ":/?");
    if (hostlen > static_cast<std::size_t>(HOST_MAX))
        return HTTP_BADURL;
    conn.host.assign(rest, hostlen);
    rest += hostlen;
    if (*rest == ':') {
        ++rest;
        if (*rest >= '0' && *rest <= '9') {
            long port = 0;
            while (*rest >= '0' && *rest <= '9') {
                port = port * 10 + (*rest - '0');
                if (port > 99999)
                    return HTTP_BADPORT;
                ++rest;
            }
            conn.port = static_cast<int>(port);
        }
    }
    if (*rest != '\0' && *rest != '/')
        return HTTP_BADURL;
    conn.path = *rest ? rest : "/";
    if (conn.path.size() > static_cast<std::size_t>(PATH_MAX_))
        return HTTP_BADURL;
    return 0;
}

// Puts the transfer state back to its start (http_init).  No sockets library
// needs starting on this platform.
void http_init()
{
    conn.file = -1;
    conn.port = 80;
    conn.socket = -1;
    conn.position = 0;
    conn.filled = 0;
    conn.last = 0;
    conn.eos = false;
    conn.eos_code = 0;
    conn.proxy = settings.httpproxy;
    conn.path.clear();
    conn.host.clear();
    conn.scheme.clear();
}

}  // namespace

int http_fetch(const char* url, const char* local, int flags)
{
    http_init();
    if (const int r = parse_url(url != nullptr ? url : ""))
        return r;
    const int fd = fio_openlocal(flags | FIO_WRITE, local);
    if (fd < 0)
        return fd;
    conn.file = fd;
    // A failure of the transfer wins over the result stored meanwhile, as
    // every later step returns the stored result anyway.
    const int r = http_transfer();
    int result = r != 0 ? r : http_state.result;
    if (conn.socket >= 0)
        http_close();
    // A write that fails only when the file is closed loses data too.
    if (fio_close(conn.file) != 0 && result == 0)
        result = HTTP_WRITEERR;
    conn.file = -1;
    if (result != 0)
        fio_erase(local);
    return result;
}
