// Start-up loads of the settings made permanent with `set ..., permanently`:
// they live in section "set_w" of the settings store, one entry per row of
// settings.def marked STORE_*.  A missing entry, one whose text is not an
// integer, or a number out of the row's range leaves the current value.
#include "set_private.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/lang/macros.h"
#include "zanto/platform/settings.h"
#include "zanto/core_cmd/setcmd.h"

void set_loadstored()
{
    using namespace setdef;
    for (int i = 0; i < set_nrows; ++i) {
        const set_row& r = set_rows[i];
        const char* name = r.word;
        if (r.flags & STORE_INT) {
            // A value `set` would refuse (a file damaged or edited by hand)
            // is not used: the current value stays, with a note.
            const int v = win_reggetint("set_w", name, *r.ivalue);
            if (r.high > r.low && (v < r.low || v > r.high))
                set_storedignored(name, v, *r.ivalue);
            else
                *r.ivalue = v;
        } else if (r.flags & STORE_FLAG) {
            *r.flag = win_reggetint("set_w", name, *r.flag ? 1 : 0) != 0;
        } else if (r.flags & STORE_IS1) {
            *r.flag = win_reggetint("set_w", name, *r.flag ? 1 : 0) == 1;
        } else if (r.flags & STORE_OFF0) {
            *r.flag = win_reggetint("set_w", name, *r.flag ? 0 : 1) == 0;
        } else if (r.flags & STORE_TEXT) {
            char buf[33];
            if (win_regget("set_w", name, r.text->c_str(), buf, sizeof buf))
                *r.text = buf;
        }
    }
}

void set_loadlevel()
{
    const int level = win_reggetint("set_w", "level", settings.level);
    if (level >= 10 && level <= 99) {
        settings.level = level;
        char text[8];
        text[0] = static_cast<char>('0' + level / 10);
        text[1] = static_cast<char>('0' + level % 10);
        text[2] = '\0';
        mac_set("S_level", text);
    }
}
