// The settings record (zanto/platform/settings.h).  It is defined in the lowest layer
// because every layer reads it, the output engine and the Break poll first;
// so are the registry of `set` keywords owned by later subsystems (set_own)
// and the hooks of the settings commands (settings_hooks), so that any library
// may install one.
#include <cstring>
#include <string>

#include "zanto/platform/frontend_services.h"
#include "zanto/platform/settings.h"

settings_state settings;
settings_hooks_t settings_hooks;

void set_resetgraphprefs()
{
    settings.scheme = "s2color";
    settings.printcolor = 0;
    settings.copycolor = 0;
    win_regbatch batch;
    win_regput("set_w", "scheme", "s2color");
    win_regputint("set_w", "printcolor", 0);
    win_regputint("set_w", "copycolor", 0);
}

namespace {

struct owned_keyword {
    const char* keyword;
    set_ownhandler handler;
};
owned_keyword owned[16];

}  // namespace

void set_own(const char* keyword, set_ownhandler handler)
{
    for (owned_keyword& o : owned) {
        if (!o.keyword || std::strcmp(o.keyword, keyword) == 0) {
            o = {keyword, handler};
            return;
        }
    }
}

set_ownhandler set_owner(const char* keyword)
{
    for (const owned_keyword& o : owned)
        if (o.keyword && std::strcmp(o.keyword, keyword) == 0)
            return o.handler;
    return nullptr;
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// The offset just after "se[t] httpproxypw" as whole words, or npos.
std::size_t password_start(const std::string& t)
{
    const std::string key = "httpproxypw";
    for (std::size_t at = t.find(key); at != std::string::npos; at = t.find(key, at + 1)) {
        const std::size_t end = at + key.size();
        if (end < t.size() && !blank(t[end]))
            continue;
        std::size_t b = at;
        if (b == 0 || !blank(t[b - 1]))
            continue;
        while (b > 0 && blank(t[b - 1]))
            --b;
        std::size_t w = b;
        while (w > 0 && !blank(t[w - 1]) && t[w - 1] != ':')
            --w;
        const std::string word = t.substr(w, b - w);
        if (word == "se" || word == "set")
            return end;
    }
    return std::string::npos;
}

}  // namespace

bool settings_maskpassword(std::string& text, bool masking)
{
    std::size_t from = masking ? 0 : password_start(text);
    if (from == std::string::npos)
        return false;
    for (std::size_t i = from; i < text.size(); ++i)
        if (!blank(text[i]) && text[i] != '\n' && text[i] != '\r')
            text[i] = '*';
    return true;
}
