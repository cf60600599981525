// Start-up loads of the settings made permanent with `set ..., permanently`:
// they live in section "set_w" of the settings store.  A missing entry, or one
// whose text is not an integer, leaves the current value.
#include "zanto/frontend_services.h"
#include "zanto/macros.h"
#include "zanto/settings.h"

namespace {

bool flag(const char* name, bool current)
{
    return win_reggetint("set_w", name, current ? 1 : 0) != 0;
}

int integer(const char* name, int current)
{
    return win_reggetint("set_w", name, current);
}

}  // namespace

void set_loadstored()
{
    settings_state& s = settings;
    s.adosize = integer("adosize", s.adosize);
    s.charset = integer("charset", s.charset);
    s.checksum = flag("checksum", s.checksum);
    s.dp_comma = integer("dp", s.dp_comma ? 1 : 0) == 1;
    s.logtype = integer("logtype", s.logtype);
    // `more` is stored as 0 on, 1 off.
    s.more = integer("more", s.more ? 0 : 1) == 0;
    s.netdebug = flag("netdebug", s.netdebug);
    s.fastscroll = flag("fastscroll", s.fastscroll);
    s.maxdb = integer("maxdb", s.maxdb);
    s.printcolor = integer("printcolor", s.printcolor);
    s.copycolor = integer("copycolor", s.copycolor);
    s.rmsg = flag("rmsg", s.rmsg);
    s.reventries = integer("reventries", s.reventries);
    s.searchdefault = integer("searchdefault", s.searchdefault);
    s.varabbrev = flag("varabbrev", s.varabbrev);
    s.timeout1 = integer("timeout1", s.timeout1);
    s.timeout2 = integer("timeout2", s.timeout2);
    s.traceindent = flag("traceindent", s.traceindent);
    s.traceexpand = flag("traceexpand", s.traceexpand);
    s.tracenumber = flag("tracenumber", s.tracenumber);
    s.tracesep = flag("tracesep", s.tracesep);
    char buf[33];
    if (win_regget("set_w", "scheme", "s2color", buf, sizeof buf))
        s.scheme = buf;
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
