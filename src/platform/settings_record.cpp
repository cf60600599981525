// The settings record (zanto/settings.h).  It is defined in the lowest layer
// because every layer reads it, the output engine and the Break poll first;
// so is the registry of `set` keywords owned by later subsystems (set_own),
// so that any library may install one.
#include <cstring>

#include "zanto/settings.h"

settings_state settings;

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
