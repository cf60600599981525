// System values c(NAME): the one lookup behind the expression function c(),
// macro expansion of `c(NAME)', the {ccl} directive and `creturn list'.  The
// settings come from the rows of settings.def marked C_VALUE; the names below
// are the rest: the dataset's size, limits, paths, constants and the c() names
// that differ from their `set` keyword.
#include <cstdio>
#include <cstring>
#include <string>

#include "set_private.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nfmt.h"
#include "zanto/expr/rng.h"
#include "zanto/core_cmd/setcmd.h"
#include "zanto/platform/settings.h"

namespace {

// What a lookup found.
struct found_value {
    int kind = 0;  // 0 none, 1 number, 2 text
    double number = 0;
    std::string text;
};

found_value number(double v) { return {1, v, {}}; }
found_value text(std::string t) { return {2, 0, std::move(t)}; }

// The text of a global macro, empty when it is not defined.
found_value global(const char* name)
{
    const char* t = mac_find(name);
    return text(t ? t : "");
}

// A system directory: a text shorter than 128 characters that ends in a
// backslash ends in a slash instead.
found_value sysdir(const char* dir)
{
    std::string d = dir;
    if (d.size() < 128 && !d.empty() && d.back() == '\\')
        d.back() = '/';
    return text(d);
}

found_value onoff(bool v) { return text(v ? "on" : "off"); }

found_value timestr(int flag)
{
    char buf[32];
    mac_timestr(buf, flag);
    return text(buf);
}

// The current directory as `pwd` shows it; empty when it cannot be had.
found_value pwd()
{
    std::string d;
    if (!win_getcwd(d))
        d.clear();
    return text(d);
}

// The names that are not a settings row's keyword, or whose value differs
// from the row's plain value.
struct named_value {
    const char* name;
    found_value (*get)();
};
const named_value named[] = {
    {"ALPHA", [] { return text("A B C D E F G H I J K L M N O P Q R S T U V W X Y Z"); }},
    {"alpha", [] { return text("a b c d e f g h i j k l m n o p q r s t u v w x y z"); }},
    {"Mons", [] { return text("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec"); }},
    {"Months",
     [] { return text("January February March April May June July August September October November December"); }},
    {"Wdays", [] { return text("Sun Mon Tue Wed Thu Fri Sat"); }},
    {"Weekdays", [] { return text("Sunday Monday Tuesday Wednesday Thursday Friday Saturday"); }},
    {"N", [] { return number(ds_obsarea.nobs); }},
    {"k", [] { return number(ds_obsarea.nvar); }},
    {"width", [] { return number(ds_obsarea.nvar > 0 ? ds_usedwidth() : 0); }},
    {"changed", [] { return number(ds_obsarea.changed ? 1 : 0); }},
    {"filename", [] { return global("S_FN"); }},
    {"filedate", [] { return global("S_FNDATE"); }},
    {"XL", [] { return number(0); }},
    {"adopath", [] { return global("S_ADO"); }},
    {"console", [] { return global("S_CONSOLE"); }},
    {"flavor", [] { return global("S_FLAVOR"); }},
    {"mode", [] { return global("S_MODE"); }},
    {"machine_type", [] { return global("S_MACH"); }},
    {"os", [] { return global("S_OS"); }},
    {"osdtl", [] { return global("S_OSDTL"); }},
    {"born_date", [] { return text("10 Jan 2005"); }},
    {"compile_number", [] { return text("Compile number 384"); }},
    {"zanto_version", [] { return number(8.2); }},
    {"version", [] { return number(interp_state.version / 100.0); }},
    {"byteorder", [] { return text("lohi"); }},
    {"dirsep", [] { return text("/"); }},
    {"pwd", pwd},
    {"current_date", [] { return timestr(0); }},
    {"current_time", [] { return timestr(1); }},
    {"rc", [] { return number(interp_state.capture_rc); }},
    {"rmsg_time", [] { return number(interp_state.last_elapsed); }},
    {"pi", [] { return number(3.141592653589793); }},
    {"sysdir_zanto", [] { return sysdir(interp_state.progdir); }},
    {"sysdir_updates", [] { return sysdir(interp_state.sysdir_updates); }},
    {"sysdir_base", [] { return sysdir(interp_state.sysdir_base); }},
    {"sysdir_site", [] { return sysdir(interp_state.sysdir_site); }},
    {"sysdir_plus", [] { return sysdir(interp_state.sysdir_plus); }},
    {"sysdir_krbplus", [] { return sysdir(interp_state.sysdir_plus); }},
    {"sysdir_qjplus", [] { return sysdir(interp_state.sysdir_plus); }},
    {"sysdir_personal", [] { return sysdir(interp_state.sysdir_personal); }},
    {"sysdir_oldplace", [] { return sysdir(interp_state.sysdir_oldplace); }},
    {"memory", [] { return number(static_cast<double>(ds_memsettings.memory)); }},
    {"max_N_theory", [] { return number(2147483647.0); }},
    {"max_N_current", [] { return number(ds_maxobs() - 1.0); }},
    {"max_k_theory", [] { return number(settings.maxvar); }},
    {"max_k_current", [] { return number(ds_maxvars()); }},
    {"max_width_theory", [] { return number(ds_maxwidth() < 24576 ? 24576 : ds_maxwidth()); }},
    {"max_width_current", [] { return number(ds_maxwidth()); }},
    {"max_matsize", [] { return number(800); }},
    {"min_matsize", [] { return number(10); }},
    {"max_macrolen", [] { return number(67784); }},
    {"macrolen", [] { return number(static_cast<double>(mac_macrolen())); }},
    {"max_cmdlen", [] { return number(67800); }},
    {"cmdlen", [] { return number(static_cast<double>(mac_conslen())); }},
    {"namelen", [] { return number(32); }},
    {"maxstrvarlen", [] { return number(80); }},
    {"maxoptions", [] { return number(70); }},
    {"tokenlen", [] { return number(504); }},
    {"filenamelen", [] { return number(499); }},
    {"min_k", [] { return number(2048); }},
    {"tracedepth", [] { return number(settings.trace_limit - settings.trace_base); }},
    {"tol_0", [] { return number(settings.tol0); }},
    {"tol_1", [] { return number(settings.tol1); }},
    {"tol_2", [] { return number(settings.tol2); }},
    {"tol_r", [] { return number(settings.tolr); }},
    {"more", [] { return onoff(settings.more == 0); }},
    {"helpcolor", [] { return text("off"); }},
    {"httpproxypw", [] { return text(settings.httpproxypw.empty() ? "" : "*"); }},
    {"seed", [] { return text(rng_statetext()); }},
};

// A settings row marked C_VALUE: its number, on/off, or the text query shows.
found_value row_value(const set_row& r)
{
    if (r.shown == &v_plain) {
        if (r.flag)
            return onoff(*r.flag);
        if (r.text)
            return text(*r.text);
        const std::string t = r.plain();
        return number(std::strtod(t.c_str(), nullptr));
    }
    return text(r.shown->text(r));
}

found_value lookup(const char* name)
{
    // Only names that begin with a character from "A" to "z" can match (the
    // table's last first letter is the z of zanto_version).
    if (!name || name[0] < 'A' || name[0] > 'z')
        return {};
    for (const named_value& v : named)
        if (std::strcmp(v.name, name) == 0)
            return v.get();
    for (const ds_limit& v : ds_limits)
        if (std::strcmp(v.name, name) == 0)
            return number(v.value);
    if (std::strcmp(name, "jitterseed") == 0)
        return settings_hooks.jitterseed ? number(settings_hooks.jitterseed()) : found_value{};
    for (int i = 0; i < set_nrows; ++i) {
        const set_row& r = set_rows[i];
        if ((r.flags & setdef::C_VALUE) && std::strcmp(r.word, name) == 0)
            return row_value(r);
    }
    return {};
}

// The value of a number as c() shows it as text.
std::string number_text(const char* name, double v)
{
    const bool ver = std::strcmp(name, "version") == 0 || std::strcmp(name, "zanto_version") == 0;
    return nfmt_bare(ver ? "%11.0g" : "%18.0g", v, true);
}

}  // namespace

int set_cval(const char* name, std::string* text_out, double* value_out)
{
    found_value v = lookup(name);
    if (v.kind == 1 && value_out)
        *value_out = v.number;
    if (v.kind == 2 && text_out)
        *text_out = std::move(v.text);
    return v.kind;
}

void set_cvaltext(const char* name, char* dst, std::size_t size)
{
    if (!dst || size == 0)
        return;
    const found_value v = lookup(name);
    const std::string t = v.kind == 1 ? number_text(name, v.number) : v.kind == 2 ? v.text : std::string();
    if (size == mac_macrolen() || t.size() <= size - 1) {
        const std::size_t n = t.size() < size - 1 ? t.size() : size - 1;
        std::memcpy(dst, t.data(), n);
        dst[n] = '\0';
        return;
    }
    // A text too long for the room: its first size - 3 characters and "..".
    const std::size_t keep = size >= 3 ? size - 3 : 0;
    std::string cut = t.substr(0, keep) + "..";
    cut.resize(size - 1 < cut.size() ? size - 1 : cut.size());
    std::memcpy(dst, cut.c_str(), cut.size() + 1);
}
