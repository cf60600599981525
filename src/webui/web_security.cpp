// The request checks of the web view's server (see web_security.h).
#include "web_security.h"

#include "web_assets.h"
#include "zanto/platform/plat_listen.h"

namespace {

std::string hex(const unsigned char* p, std::size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += digits[p[i] >> 4], out += digits[p[i] & 15];
    return out;
}

// The value of one cookie in a Cookie header ("a=1; b=2"); empty when absent.
std::string cookie_value(const std::string& header, std::string_view name)
{
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find(';', pos);
        if (end == std::string::npos)
            end = header.size();
        std::string_view item(header.data() + pos, end - pos);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        // Repeated Cookie headers arrive joined with ", ".
        if (!item.empty() && item.front() == ',')
            item.remove_prefix(1);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        const std::size_t eq = item.find('=');
        if (eq != std::string_view::npos && item.substr(0, eq) == name)
            return std::string(item.substr(eq + 1));
        pos = end + 1;
    }
    return {};
}

bool host_ok(const std::string& host, int port)
{
    const std::string p = ":" + std::to_string(port);
    return host == "127.0.0.1" + p || host == "localhost" + p;
}

}  // namespace

bool web_makesecrets(web_secrets& s)
{
    unsigned char bytes[48];
    if (!plat_random(bytes, sizeof bytes))
        return false;
    s.token = hex(bytes, 16);
    s.cookie = hex(bytes + 16, 16);
    s.key = hex(bytes + 32, 16);
    return true;
}

std::string web_cookiename(const web_secrets& s) { return "zanto_session_" + std::to_string(s.port); }

bool web_secretequal(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff = static_cast<unsigned char>(diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
    return diff == 0;
}

web_decision web_authorize(const http_request& req, const web_secrets& s)
{
    web_decision no;
    if (req.method != "GET" || s.token.empty() || s.cookie.empty() || s.key.empty())
        return no;
    if (!host_ok(req.header("host"), s.port))
        return no;
    const std::string& target = req.target;
    // The printed address: its token is traded for the cookie.
    if (target.rfind("/?t=", 0) == 0) {
        if (!web_secretequal(std::string_view(target).substr(4), s.token))
            return no;
        return {web_route::login, {}};
    }
    if (!web_secretequal(cookie_value(req.header("cookie"), web_cookiename(s)), s.cookie))
        return no;
    if (target == "/ws") {
        // The upgrade must come from our own page: its Origin names the Host.
        if (req.header("origin") != "http://" + req.header("host"))
            return no;
        return {web_route::upgrade, {}};
    }
    if (target == "/")
        return {web_route::asset, "index.html"};
    // Assets by exact name only: no query, no further slash, no dot segments.
    const std::string prefix = "/assets/";
    if (target.rfind(prefix, 0) != 0)
        return no;
    const std::string name = target.substr(prefix.size());
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos ||
        web_asset(name) == nullptr)
        return no;
    return {web_route::asset, name};
}
