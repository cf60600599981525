// The HTTP client's results as return codes and messages, the proxy setters,
// the start-up loading of the network preferences and the registration of
// the client with the file layer.
#include <cstdio>
#include <string>

#include "zanto/core/fileio.h"
#include "zanto/net/http.h"
#include "zanto/interp/interp.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

constexpr std::size_t PROXY_TEXT_MAX = 499;

std::string cut(const char* text)
{
    std::string s = text != nullptr ? text : "";
    if (s.size() > PROXY_TEXT_MAX)
        s.resize(PROXY_TEXT_MAX);
    return s;
}

// The two lines of a redirect: "file URL not found", then what the server said.
void redirect_message(int result, const char* url)
{
    out_classguard keep(OUT_ERROR);
    std::string first = "file";
    if (url != nullptr)
        first += std::string(" ") + url;
    out_text(first + " not found\n");
    std::string second =
        std::string("server says file ") + (result == HTTP_MOVED ? "permanently" : "temporarily") + " redirected ";
    second += http_state.location.empty() ? "but did not give new location" : "to " + http_state.location;
    out_text(second + "\n");
}

// One attempt of the file layer: a fresh transfer result, then the fetch.
int fetch_attempt(const char* url, const char* local, int flags)
{
    http_state.result = 0;
    return http_fetch(url, local, flags);
}

}  // namespace

int http_rc(int result, const char* url, bool quiet)
{
    if (result == 0)
        return 0;
    if (result < 0)
        return -result;
    // Codes whose message is the standard one of the return code.
    int code = 0;
    switch (result) {
    case HTTP_BREAK: return 1;
    case HTTP_NOHOST: code = 631; break;
    case HTTP_NOSOCKET: code = 678; break;
    case HTTP_NOCONNECT: code = 677; break;
    case HTTP_SENDFAIL: code = 676; break;
    case HTTP_EOF: code = 612; break;
    case HTTP_RECVERR: code = 691; break;
    case HTTP_BADSTATUS: code = 674; break;
    case HTTP_BADSCHEME: code = 671; break;
    case HTTP_BADPORT: code = 670; break;
    case HTTP_BADURL: code = 669; break;
    case 14: code = 668; break;
    case 15: code = 667; break;
    case HTTP_NONBLOCK: code = 665; break;
    case HTTP_PROXYCONNECT: code = 663; break;
    case HTTP_PROXYSEND: code = 662; break;
    case HTTP_NOPROXY: code = 660; break;
    case HTTP_TIMEOUT: code = 2; break;
    case HTTP_REFUSED: code = 672; break;
    case HTTP_UNAUTHORIZED: code = 673; break;
    case HTTP_SERVERERR: code = 675; break;
    default: break;
    }
    if (code != 0)
        return quiet ? code : err_msg(code);
    switch (result) {
    case HTTP_LONGLINE:
        if (!quiet)
            out_err("line too long from server\n");
        return 691;
    case HTTP_WRITEERR: return quiet ? 699 : err_file(699, nullptr);
    case HTTP_NOTFOUND: {
        const int c = settings.httpproxy ? 661 : 601;
        return quiet ? c : err_file(c, url);
    }
    case HTTP_MOVED:
    case HTTP_REDIRECT:
        if (!quiet)
            redirect_message(result, url);
        return 601;
    default:
        if (!quiet) {
            char buf[40];
            std::snprintf(buf, sizeof buf, "web error %d\n", result);
            out_err(buf);
        }
        return 679;
    }
}

void http_setproxyport(int port) { settings.httpproxyport = port; }
void http_setproxyhost(const char* text) { settings.httpproxyhost = cut(text); }
void http_setproxyuser(const char* text) { settings.httpproxyuser = cut(text); }
void http_setproxypw(const char* text) { settings.httpproxypw = cut(text); }

void http_loadprefs()
{
    if (http_hooks.loadprefs != nullptr)
        http_hooks.loadprefs();
}

void http_register()
{
    fio_state.fetch = fetch_attempt;
    fio_state.resultrc = http_rc;
    prog_hooks.loadnetprefs = http_loadprefs;
}
