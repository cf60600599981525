// Macro expansion of a command line: every reference ($name, ${name}, `name',
// `=exp', `:function', `r(name)', `++i', ...) is replaced in place by its
// text, innermost first, before the line's first word is read.  Inserted text
// is scanned in its turn, so a macro's text may itself hold references.
#include "zanto/lang/macros.h"
#include "zanto/lang/mac_literal.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "zanto/data/chars.h"
#include "zanto/core/class_hooks.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/core/short_copy.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

constexpr std::size_t npos = std::string::npos;

// Successive substitutions at one position before "too many macros".
constexpr int max_subst_at = 20;
// References nested deeper than this end the line with "too many macros"
// instead of exhausting the stack.
constexpr int max_depth = 200;

// The characters the expansion stops at: references and the escape.
constexpr auto ref_start = [] {
    std::array<bool, 256> t{};
    t['$'] = t['`'] = t['\\'] = true;
    return t;
}();

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where the closing quote of a plain `name' reference lies, the backquote
// at p: a name and nothing else inside, shorter than the version's limit
// (a local's name then is "_" and the name); npos for any other form.
std::size_t plain_ref_close(const char* line, std::size_t p, std::size_t n, int version)
{
    if (p + 1 >= n || !(is_alpha(line[p + 1]) || line[p + 1] == '_'))
        return npos;
    const std::size_t limit = version < 700 ? 8 : 32;
    std::size_t q = p + 2;
    while (q < n && (is_alpha(line[q]) || is_digit(line[q]) || line[q] == '_'))
        ++q;
    return q < n && line[q] == '\'' && q - p < limit ? q : npos;
}

// The local's name "_name" of the plain reference from p to its close q.
void plain_ref_name(const char* line, std::size_t p, std::size_t q, char* name)
{
    name[0] = '_';
    std::memcpy(name + 1, line + p + 1, q - p - 1);
    name[q - p] = '\0';
}

std::string trim_blanks(const std::string& s)
{
    std::size_t b = s.find_first_not_of(' ');
    if (b == npos)
        return {};
    std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// The text of a c() value, whole (the c() lookup of the settings commands,
// read through the expression library's hook).
std::string cval_text(const std::string& name)
{
    std::string buf(mac_macrolen(), '\0');
    expr_svc_cvaltext(name.c_str(), buf.data(), buf.size());
    return buf.c_str();
}

// The text of characteristic name of owner (a variable or "_dta"); empty
// when there is none.
std::string char_text(const std::string& owner, const std::string& name)
{
    if (owner.empty() || name.empty() || owner.size() > 32 || name.size() > 32)
        return {};
    const char* t = ds_chartext(owner.c_str(), name.c_str());
    return t ? t : "";
}

// The state of one expansion: the line (NUL-terminated, at most cap - 1
// characters), its length, and the depth, skip count and old-style flag.
struct expander {
    char* line;
    std::size_t cap;
    std::size_t n;
    int depth = 0;
    std::size_t skip = 0;
    bool oldstyle = false;

    bool is_ref(std::size_t p) const { return p < n && (line[p] == '$' || line[p] == '`'); }

    // Replaces line[b, e) by text (tn characters).  1, or 920 when the line
    // would reach the buffer's length or no scratch buffer can be had.
    int replace(std::size_t b, std::size_t e, const char* text, std::size_t tn)
    {
        const std::size_t newlen = n - (e - b) + tn;
        if (newlen >= cap)
            return 920;
        const std::size_t taillen = n - e + 1;  // with the terminator
        const auto at = reinterpret_cast<std::uintptr_t>(text);
        const auto lb = reinterpret_cast<std::uintptr_t>(line);
        if (at + tn <= lb || at >= lb + cap) {
            // A text from elsewhere (a stored macro): move the tail, then copy.
            std::memmove(line + b + tn, line + e, taillen);
            std::memcpy(line + b, text, tn);
            n = newlen;
            oldstyle = false;
            return 1;
        }
        char* tail = mac_scratch_alloc(taillen);
        if (!tail)
            return 920;
        std::memcpy(tail, line + e, taillen);
        std::memmove(line + b, text, tn);
        std::memcpy(line + b + tn, tail, taillen);
        mac_scratch_release(tail);
        n = newlen;
        oldstyle = false;
        return 1;
    }
    int replace(std::size_t b, std::size_t e, const std::string& text)
    {
        return replace(b, e, text.data(), text.size());
    }

    // End of a name at q (exclusive), or npos when there is no name.  A
    // backquote or brace at q gives the position of its matching closer.
    // as_underscore: the character at q counts as "_" (the opening backquote
    // of a local form, the second sign of a pre-increment form).
    std::size_t name_end(std::size_t q, bool extended, bool as_underscore = false) const
    {
        if (q >= n)
            return npos;
        const char c = as_underscore ? '_' : line[q];
        if (!as_underscore && (c == '`' || c == '{')) {
            const char closer = c == '`' ? '\'' : '}';
            int count = 1;
            for (std::size_t i = q + 1; i < n; ++i) {
                if (line[i] == c)
                    ++count;
                else if (line[i] == closer && --count == 0)
                    return i;
            }
            return npos;
        }
        if (c == '_' && q + 1 < n && line[q + 1] == '*')
            return q + 2;
        if (!is_alpha(c) && c != '_')
            return npos;
        std::size_t limit;
        if (interp_state.version < 700)
            limit = 8;
        else if (extended)
            limit = mac_macrolen() - 1;
        else
            limit = 32;
        std::size_t i = q + 1;
        while (i < n && i - q < limit) {
            const char d = line[i];
            const bool cont = extended ? (d >= ' ' && d <= '~' && d != '`' && d != '\'' && d != '$')
                                       : (is_alpha(d) || is_digit(d) || d == '_');
            if (!cont)
                break;
            ++i;
        }
        return i;
    }

    // Step B: expands at p while a reference starts there.
    int at(std::size_t p)
    {
        int count = 0;
        bool made = false;
        while (is_ref(p)) {
            if (depth >= max_depth)
                return 920;
            ++depth;
            skip = 0;
            const int r = line[p] == '$' ? dollar(p) : quote(p);
            --depth;
            if (r == 920)
                return 920;
            if (r == 0)
                break;
            made = true;  // an exhausted arena (9710) counts as an attempt
            if (++count > max_subst_at)
                return 920;
            if (skip)
                break;
        }
        return made ? 1 : 0;
    }

    // Expands every reference from q up to the closer found by refind();
    // refind() gives npos when the closer is lost.  1 when the closer was
    // lost, 920, or 0.
    template <class F>
    int expand_inside(std::size_t q, std::size_t& close, F refind)
    {
        while (q < close) {
            if (is_ref(q)) {
                const int r = at(q);
                if (r == 920)
                    return 920;
                skip = 0;
                if (r == 1) {
                    close = refind();
                    if (close == npos)
                        return 1;
                }
            }
            ++q;
        }
        return 0;
    }

    // Step C: global forms, p at a dollar sign.
    int dollar(std::size_t p)
    {
        int r1 = 0;
        if (is_ref(p + 1)) {
            r1 = at(p + 1);
            if (r1 == 920)
                return 920;
        }
        if (p + 1 >= n)
            return r1;
        const char c = line[p + 1];
        if (c == '{') {
            std::size_t close = name_end(p + 1, false);
            if (close == npos)
                return r1;
            const int r = expand_inside(p + 2, close, [&] { return name_end(p + 1, false); });
            if (r)
                return r;
            std::string name;
            if (p + 2 < close && (is_alpha(line[p + 2]) || line[p + 2] == '_')) {
                std::size_t e = name_end(p + 2, false);
                if (e != npos && e > close)
                    e = close;
                if (e != npos)
                    name.assign(line + p + 2, e - (p + 2));
            }
            return subst(name, p, close + 1);
        }
        // A backquote still here opens no reference (unbalanced, or a compound
        // double quote): the dollar sign stays as written.
        if (c == '`')
            return r1;
        const std::size_t e = name_end(p + 1, false);
        if (e == npos)
            return r1;
        return subst(std::string(line + p + 1, e - (p + 1)), p, e);
    }

    // Step F: quoted forms, p at a backquote.
    int quote(std::size_t p)
    {
        if (p + 1 < n && line[p + 1] == '"')
            return 0;  // compound double quote
        // The common `name' with nothing but a name inside: the steps below
        // come to the substitution of "_name" (nothing nested, not an
        // extended form, no bracket or increment after the name).
        if (const std::size_t q = plain_ref_close(line, p, n, interp_state.version); q != npos) {
            char name[40];
            plain_ref_name(line, p, q, name);
            const char* t = mac_find(name);
            return replace(p, q + 1, t ? t : "", t ? std::strlen(t) : 0);
        }
        std::size_t close = name_end(p, false);
        if (close == npos)
            return 0;
        if (close > p + 1) {
            auto refind = [&] { return name_end(p, false); };
            if (is_ref(p + 1)) {
                const int r = at(p + 1);
                if (r == 920)
                    return 920;
                skip = 0;
                if (r == 1) {
                    close = refind();
                    if (close == npos)
                        return 1;
                }
            }
            const int r = expand_inside(p + 2, close, refind);
            if (r)
                return r;
        }
        const char c1 = p + 1 < close ? line[p + 1] : '\'';
        const bool extended = c1 == '.' || c1 == '=' || c1 == ':' || c1 == '+' || c1 == '-';
        if (extended) {
            if ((c1 == '+' || c1 == '-') && p + 2 < close && line[p + 2] == c1) {
                // pre-increment: the name runs from the second sign, read as "_"
                const std::size_t e = name_end(p + 2, true, true);
                if (e == npos)
                    return 0;
                const std::string name = "_" + std::string(line + p + 3, std::min(e, close) - (p + 3));
                char buf[64];
                if (mac_incr(name.c_str(), c1, buf, 1) != 0)
                    buf[0] = '\0';
                return replace(p, close + 1, buf, std::strlen(buf));
            }
            return subst("_" + std::string(line + p + 1, close - (p + 1)), p, close + 1);
        }
        // plain reference: the backquote reads as "_"
        std::size_t e = name_end(p, false, true);
        if (e > close)
            e = close;
        const std::string name = "_" + std::string(line + p + 1, e - (p + 1));
        const char c = e < n ? line[e] : '\0';
        if (c == '(')
            return fn_form(p, close, name, e);
        if (c == '[')
            return char_form(p, close, name, e);
        if ((c == '+' || c == '-') && e + 1 < n && line[e + 1] == c) {
            char buf[64];
            if (mac_incr(name.c_str(), c, buf, -1) != 0)
                buf[0] = '\0';
            return replace(p, close + 1, buf, std::strlen(buf));
        }
        return subst(name, p, close + 1);
    }

    // Step G: `name(arg)' forms.
    int fn_form(std::size_t p, std::size_t close, const std::string& name, std::size_t e)
    {
        std::size_t rp = npos;
        for (std::size_t i = e + 1; i < close; ++i)
            if (line[i] == ')') {
                rp = i;
                break;
            }
        if (rp == npos)
            return replace(p, close + 1, "", 0);
        const std::string fname = name.substr(1);
        const std::string arg = trim_blanks(std::string(line + e + 1, rp - (e + 1)));
        std::string text;
        if (fname == "macval") {
            if (depth == 1 && arg.size() <= 31) {
                if (!arg.empty() && arg[0] == '.') {
                    text = mac_class_ref(arg.c_str() + 1);
                } else if (const char* t = mac_find(("_" + arg).c_str())) {
                    text = t;
                }
            }
            const int r = replace(p, close + 1, text);
            if (r == 1)
                skip = text.size();
            return r;
        }
        if (fname == "r" || fname == "e" || fname == "s" || fname == "return") {
            const int cls = fname == "r"   ? RES_CLASS_R
                            : fname == "e" ? RES_CLASS_E
                            : fname == "s" ? RES_CLASS_S
                                           : RES_CLASS_RETURN;
            std::string buf(mac_macrolen(), '\0');
            {
                nfmt_periodguard period;
                res_find_class(cls, arg.c_str());
                res_found_text(buf.data(), buf.size());
            }
            text = buf.c_str();
            if (text.empty() && cls == RES_CLASS_E) {
                if ((arg == "b" && nobj_lookup("_b", RES_NS_ESTIM)) || (arg == "V" && nobj_lookup("VCE", RES_NS_ESTIM)))
                    text = "matrix";
            }
        } else if (fname == "c") {
            text = cval_text(arg);
        } else if (fname == "gdi") {
            std::string buf(mac_macrolen(), '\0');
            if (mac_hooks.gdi)
                mac_hooks.gdi(arg.c_str(), buf.data(), buf.size());
            text = buf.c_str();
        } else if (fname == "ferest") {
            std::string buf(mac_macrolen(), '\0');
            if (mac_hooks.ferest)
                mac_hooks.ferest(buf.data(), buf.size());
            text = buf.c_str();
        }
        // Any other name gives empty text.
        return replace(p, close + 1, text);
    }

    // Step H: `owner[name]' forms.
    int char_form(std::size_t p, std::size_t close, const std::string& name, std::size_t e)
    {
        std::size_t rb = npos;
        for (std::size_t i = e + 1; i < close; ++i)
            if (line[i] == ']') {
                rb = i;
                break;
            }
        std::string text;
        if (rb != npos)
            text = char_text(name.substr(1), trim_blanks(std::string(line + e + 1, rb - (e + 1))));
        return replace(p, close + 1, text);
    }

    // Step D: replaces line[b, e) by the substitution of a stored name.
    int subst(const std::string& name, std::size_t b, std::size_t e)
    {
        if (name.empty())
            return replace(b, e, "", 0);
        if (name == "_*") {
            std::string text;
            const std::size_t conslen = mac_conslen();
            for (int i = 1;; ++i) {
                std::string local = "_";
                local += std::to_string(i);
                const char* t = mac_find(local.c_str());
                if (!t)
                    break;
                if (i > 1)
                    text += ' ';
                text += t;
                if (text.size() > conslen)
                    return 920;
            }
            return replace(b, e, text);
        }
        if (name == "S_DATE" || name == "S_TIME") {
            char buf[32];
            mac_timestr(buf, name == "S_TIME" ? 1 : 0);
            return replace(b, e, buf, std::strlen(buf));
        }
        if (name.size() >= 2 && name[0] == '_') {
            if (name[1] == '.')
                return replace(b, e, mac_class_ref(name.c_str() + 2));
            if (name[1] == '=')
                return expression(name.substr(2), b, e);
            if (name[1] == ':')
                return xfn(name.substr(2), b, e);
        }
        const char* t = mac_find(name.c_str());
        return replace(b, e, t ? t : "", t ? std::strlen(t) : 0);
    }

    // Step I: `=exp'.
    int expression(const std::string& text, std::size_t b, std::size_t e)
    {
        std::string result;
        expr_resetall();
        tok_begin(text.c_str());
        expr_code rec;
        if (expr_compile(&rec, EXPR_KIND_ANY, false, false) == 0 && rec.kind != EXPR_KIND_MAT) {
            const expr_bounds_t saved = expr_bounds;
            const int64_t nobs = ds_nobs();
            expr_bounds.sumfirst = expr_bounds.subfirst = 1;
            expr_bounds.sumlast = expr_bounds.sublast = nobs;
            if (rec.kind == 0) {
                const double v = expr_evalnum(&rec, 1);
                char buf[64];
                result = mac_fmtnum(v, buf);
            } else {
                char buf[EXPR_STRBUF + 16] = {};
                expr_evalstr(&rec, 1, buf);
                result = buf;
            }
            expr_bounds = saved;
        }
        return replace(b, e, result);
    }

    // Step J: `:function'.
    int xfn(const std::string& text, std::size_t b, std::size_t e)
    {
        const std::size_t size = mac_macrolen();
        char* buf = mac_scratch_alloc(size);
        if (!buf)
            return 9710;
        prs_spec_reset_bytes();
        tok_begin(text.c_str());
        if (!mac_hooks.xfn || mac_hooks.xfn(buf, size) != 0)
            buf[0] = '\0';
        buf[size - 1] = '\0';
        const int r = replace(b, e, buf, std::strlen(buf));
        mac_scratch_release(buf);
        return r;
    }

    // Step K: the old-style pass (%name references, backquotes removed).
    int oldpct()
    {
        std::size_t p = 0, lastp = npos;
        int same = 0;
        while (p < n) {
            if (line[p] == '`') {
                replace(p, p + 1, "", 0);
                continue;
            }
            if (line[p] == '%' && p + 1 < n && (is_alpha(line[p + 1]) || line[p + 1] == '_')) {
                const std::size_t e = name_end(p + 1, false);
                // A text that reproduces its own reference would never end:
                // more than 20 substitutions at one position end the pass.
                same = p == lastp ? same + 1 : 1;
                lastp = p;
                int r = same > max_subst_at ? 920 : subst(std::string(line + p + 1, e - (p + 1)), p, e);
                if (r == 920)
                    return err_msg(920);
                p = 0;
                continue;
            }
            ++p;
        }
        return 0;
    }
};

// ---- Lines of plain references -------------------------------------------------
//
// A loop's body line such as "local s = `s' + `i'" is expanded pass after
// pass with new values.  A line whose only reference characters are plain
// `name' references (the quick form of step F) is cut once into its literal
// pieces and names; a later line with the same text is then built from the
// pieces and the macros' current texts in one pass.  The result is the
// general expansion's whenever every inserted text is non-empty and holds no
// reference character, so that nothing inserted is expanded in its turn and
// no two references meet at one position; any other pass, and any other
// line, takes the general expansion.

struct line_plan {
    struct ref {
        std::size_t lit_b, lit_e;  // the literal text before the reference
        char name[36];             // "_" and the name
    };
    std::string text;  // the line as written
    int version = 0;
    bool usable = false;  // false: the line is known to need the general expansion
    std::vector<ref> refs;
    std::size_t tail = 0;  // the literal text after the last reference
};

constexpr int plan_slots = 8;
constexpr std::size_t plan_maxline = 256;

struct plan_cache {
    line_plan slot[plan_slots];
    int next = 0;
};

plan_cache& plans()
{
    static plan_cache cache;
    return cache;
}

// Cuts line (n characters) into a plan.
void plan_cut(const char* line, std::size_t n, int version, line_plan& plan)
{
    plan.text.assign(line, n);
    plan.version = version;
    plan.refs.clear();
    plan.usable = false;
    std::size_t lit = 0;
    for (std::size_t p = 0; p < n;) {
        const char c = line[p];
        if (!ref_start[static_cast<unsigned char>(c)]) {
            ++p;
            continue;
        }
        if (c != '`' || version < 320)
            return;  // usable stays false
        const std::size_t q = plain_ref_close(line, p, n, version);
        if (q == npos)
            return;
        line_plan::ref r{};
        r.lit_b = lit;
        r.lit_e = p;
        plain_ref_name(line, p, q, r.name);
        plan.refs.push_back(r);
        p = q + 1;
        lit = p;
    }
    plan.tail = lit;
    plan.usable = !plan.refs.empty();
}

// The plan of line, cut and kept when it is new; null when there is none.
const line_plan* plan_for(const char* line, std::size_t n)
{
    if (n > plan_maxline)
        return nullptr;
    plan_cache& c = plans();
    const int version = interp_state.version;
    for (const line_plan& p : c.slot)
        if (p.text.size() == n && p.version == version && short_same(p.text.data(), line, n))
            return &p;
    // A line without reference characters is left to the general scan and
    // takes no slot.
    std::size_t p = 0;
    while (p < n && !ref_start[static_cast<unsigned char>(line[p])])
        ++p;
    if (p == n)
        return nullptr;
    line_plan& fresh = c.slot[c.next];
    plan_cut(line, n, version, fresh);
    c.next = (c.next + 1) % plan_slots;
    return &fresh;
}

// Builds the line from its plan, in place; false (the line as written) when
// this pass needs the general expansion.
bool plan_expand(const line_plan& plan, char* line, std::size_t cap)
{
    const char* text = plan.text.data();
    const int ns = interp_state.mac_localns;
    std::size_t k = 0;
    auto give_up = [&] {
        std::memcpy(line, text, plan.text.size() + 1);
        return false;
    };
    for (const line_plan::ref& r : plan.refs) {
        const std::size_t lit = r.lit_e - r.lit_b;
        if (k + lit >= cap)
            return give_up();
        short_copy(line + k, text + r.lit_b, lit);
        k += lit;
        const char* t = static_cast<const char*>(nobj_find(r.name, ns, nullptr));
        if (!t || !*t)
            return give_up();
        for (; *t; ++t) {
            if (ref_start[static_cast<unsigned char>(*t)] || k + 1 >= cap)
                return give_up();
            line[k++] = *t;
        }
    }
    const std::size_t tail = plan.text.size() - plan.tail;
    if (k + tail >= cap)
        return give_up();
    short_copy(line + k, text + plan.tail, tail + 1);  // with the terminator
    return true;
}

}  // namespace

void mac_timestr(char* buf, int flag)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&now, &tmv);
    if (flag == 1)
        std::snprintf(buf, 16, "%02d:%02d:%02d", tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    else
        std::snprintf(buf, 16, "%2d %s%5d", tmv.tm_mday, months[tmv.tm_mon], tmv.tm_year + 1900);
}

int mac_expand_line(char* line, std::size_t cap)
{
    if (interp_state.flow_skipping || cap == 0)
        return 0;
    expander x{line, cap, strnlen(line, cap)};
    if (x.n >= cap) {  // a caller's line never fills its buffer; keep it bounded
        x.n = cap - 1;
        line[x.n] = '\0';
    }
    x.oldstyle = interp_state.version < 320;
    if (const line_plan* plan = mac_lineplans ? plan_for(line, x.n) : nullptr;
        plan && plan->usable && plan_expand(*plan, line, cap)) {
        tok_begin(line);
        return 0;
    }
    int rc = 0;
    for (std::size_t p = 0; p < x.n;) {
        // Plain characters go by at one table load each.
        while (p < x.n && !ref_start[static_cast<unsigned char>(line[p])])
            ++p;
        if (p >= x.n)
            break;
        const char c = line[p];
        if (c == '$' || c == '`') {
            const int r = x.at(p);
            if (r > 1) {
                rc = r;
                break;
            }
            if (x.skip) {
                p += x.skip - 1;
                x.skip = 0;
            }
        } else if (c == '\\' && p + 1 < x.n && (line[p + 1] == '$' || line[p + 1] == '`' || line[p + 1] == '\\')) {
            const char esc = line[p + 1];
            const int r = x.replace(p, p + 2, &esc, 1);
            if (r > 1) {
                rc = r;
                break;
            }
        }
        ++p;
    }
    tok_begin(line);
    if (rc == 920)
        return err_msg(920);
    if (x.oldstyle)
        return x.oldpct();
    return 0;
}

mac_hooks_t mac_hooks;
bool mac_lineplans = true;

std::string mac_class_ref(const char* ref)
{
    std::string text;
    if (cls_hooks.macroexpand)
        cls_hooks.macroexpand(ref, &text);
    // A macro text holds less than macrolen characters.
    if (text.size() >= mac_macrolen())
        text.resize(mac_macrolen() - 1);
    return text;
}

std::string mac_literal(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == '$' || c == '`')
            out += '\\';
        out += c;
    }
    return out;
}
