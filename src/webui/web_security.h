// Who may talk to the web view's server, and for what.  The interpreter runs
// shell commands, so every request is checked: the secret token of the
// printed address (traded once for a cookie), the Host header (against DNS
// rebinding), the Origin of the WebSocket upgrade, and the exact names of the
// embedded assets.  A pure function over a parsed request, tested alone.
#pragma once
#include <string>
#include <string_view>

#include "ws_protocol.h"

struct web_secrets {
    std::string token;   // in the printed address's query, 32 hex digits
    std::string cookie;  // the session cookie's value, 32 hex digits
    // The page's key, in the printed address's fragment: never sent in a
    // request, so a server on another port of 127.0.0.1 (which the browser
    // sends the cookie to as well) never sees it.  The page keeps it in its
    // origin's storage and sends it as its first WebSocket message.
    std::string key;
    int port = 0;
};
// Three fresh 128-bit secrets from the kernel's generator; false on failure.
bool web_makesecrets(web_secrets& s);

// The session cookie's name, apart for each instance (cookies of 127.0.0.1
// are shared by every port): "zanto_session_PORT".
std::string web_cookiename(const web_secrets& s);
// The body of a refusal: how to get back in.
inline constexpr const char* WEB_REFUSED =
    "Zanto does not know this page. To show Zanto here, open the address Zanto printed when it started.\n";

enum class web_route {
    forbid,   // 403 and nothing more
    login,    // 303 to "/" with the session cookie
    asset,    // an embedded file, by exact name
    upgrade,  // the page's WebSocket (heard once its first message holds the key)
};
struct web_decision {
    web_route route = web_route::forbid;
    std::string asset;  // the asset's name for route asset
};
web_decision web_authorize(const http_request& req, const web_secrets& s);

// Compares two secrets in time that depends only on their lengths.
bool web_secretequal(std::string_view a, std::string_view b);
