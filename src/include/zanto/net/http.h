// The HTTP client: one HTTP/1.0 GET of a URL into a local file, directly or
// through a proxy, on the one thread, waiting on its socket through the front
// end's one poll wait (con_waitfd).  The file layer reaches it through its
// fetch and result hooks (http_register), so every URL a command opens
// arrives here.
#pragma once
#include <cstdint>
#include <string>

// Transfer results: the first step that fails stores its result and every
// later step of the same transfer returns it at once.  http_rc turns a result
// into the return code users see.
enum : int {
    HTTP_OK = 0,
    HTTP_BREAK = 1,   // Break during connect, send, receive or the head
    HTTP_NOHOST = 2,  // host not found
    HTTP_NOSOCKET = 3,
    HTTP_NOCONNECT = 4,
    HTTP_SENDFAIL = 5,
    HTTP_EOF = 6,  // stream ended inside the head or before the length
    HTTP_RECVERR = 7,
    HTTP_LONGLINE = 8,  // a head line longer than 2,045 characters
    HTTP_WRITEERR = 9,  // writing the local file failed
    HTTP_BADSTATUS = 10,
    HTTP_BADSCHEME = 11,
    HTTP_BADPORT = 12,
    HTTP_BADURL = 13,
    HTTP_NONBLOCK = 16,
    HTTP_PROXYCONNECT = 18,
    HTTP_PROXYSEND = 19,
    HTTP_NOPROXY = 20,  // proxy host empty or not found
    HTTP_TIMEOUT = 21,
    HTTP_MOVED = 301,
    HTTP_REDIRECT = 302,
    HTTP_REFUSED = 400,  // another status from 400 to 499
    HTTP_UNAUTHORIZED = 401,
    HTTP_NOTFOUND = 404,
    HTTP_SERVERERR = 500,  // a status from 500 to 599
};

// Open flag of http_fetch: no message anywhere in the transfer (the file
// layer's quiet bit).  The other bits go to the opening of the local file.
constexpr int HTTP_QUIET = 0x08;

// Downloads url into the local file: 0, a transfer result, or the negated
// return code of a failure to open the local file.  On any nonzero result the
// local file is erased.
int http_fetch(const char* url, const char* local, int flags);
// The return code of a transfer result, printing its message in the error
// class unless quiet.  0 gives 0; a negative result its absolute value.
int http_rc(int result, const char* url, bool quiet);

// The proxy settings (kept in the settings record; texts cut to 499
// characters).  Called by the front end when it loads or changes the network
// preferences.
void http_setproxyport(int port);
void http_setproxyhost(const char* text);
void http_setproxyuser(const char* text);
void http_setproxypw(const char* text);
// Start-up: loads the stored network preferences through the front end's
// loader (http_hooks.loadprefs), which sets the two flags and calls the setters.
void http_loadprefs();
// Registers the client as the file layer's fetch and result hooks and
// http_loadprefs as the start-up's network-preferences step.
void http_register();

// What the client needs of others, in one record.  The defaults are the
// console forms; the window layer and tests replace them.
struct http_hooks_t {
    // The main window's status bar: set a text with a line end in the
    // netdebug echo, set one without, append, and put the current directory
    // back.  Default: the output engine's status routines.
    void (*statusline)(const char* text) = nullptr;
    void (*status)(const char* text) = nullptr;
    void (*statusadd)(const char* text) = nullptr;
    void (*statusreset)() = nullptr;
    // The front end's loader of the stored network preferences; none in the
    // console form.
    void (*loadprefs)() = nullptr;
    // Host lookup: 0 and the first IPv4 address (network byte order), or a
    // nonzero error code.  Default: plat_resolve4.
    int (*resolve)(const char* name, std::uint32_t* addr) = nullptr;
};
extern http_hooks_t http_hooks;

// The client's process-wide state that outlives a transfer.
struct http_state_t {
    int result = 0;        // the transfer result (the caller clears it)
    std::string location;  // redirect location of the last transfer
    // The host cache: the name resolved last, its address, its reuse count.
    std::string cache_name;
    std::uint32_t cache_addr = 0;
    int cache_uses = 0;
};
extern http_state_t http_state;
