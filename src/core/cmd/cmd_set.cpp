// The set command: the keywords are the rows of settings.def, each with its
// shortest abbreviation, its condition on the version setting or debugging
// mode, and its handler here.  A handler checks all its arguments and options
// before it changes anything.
#include <cstdio>
#include <cstring>
#include <string>

#include "set_private.h"
#include "zanto/core/class_hooks.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/platform/settings_store.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/mem.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"
#include "zanto/expr/rng.h"
#include "zanto/core_cmd/setcmd.h"
#include "zanto/platform/settings.h"

namespace {

// ---- Generic handlers ---------------------------------------------------------------

int h_obsolete(const set_row& k) { return set_obsolete(k.word); }
int h_irrelevant(const set_row& k) { return set_irrelevant(k.word); }

// On/off, strict: nothing may follow.
int h_onoff_strict(const set_row& k)
{
    // Parsed into a local first, so a bad argument or trailing text leaves the row's flag as it
    // was. The row must belong to a bool setting, since k.flag is null for others.
    bool v = false;
    const int rc = set_parseonoff(&v, true);
    if (rc == 0)
        *k.flag = v;
    return rc;
}

// profiling: on also makes the class object __profile that the profiler
// charges, when it does not exist.
int h_profiling(const set_row& k)
{
    const int rc = h_onoff_strict(k);
    // The flag is already on when the hook runs, and the hook's return code becomes that of the
    // command. Without an installed hook only the flag changes.
    if (rc == 0 && settings.profiling && cls_hooks.profiling_on)
        return cls_hooks.profiling_on();
    return rc;
}

// On/off with the permanently option: stored as 1 or 0.
int h_onoff_perm(const set_row& k)
{
    bool v = false, perm = false;
    int rc = set_parseonoff(&v, false);
    if (rc == 0)
        rc = set_permopt(&perm);
    if (rc)
        return rc;
    *k.flag = v;
    set_recordint(v ? 1 : 0, k.word, perm);
    return 0;
}

// Reads a number and the permanently option, then checks the number lies in
// low..high (the message names the keyword word).
int read_int_perm(const char* word, long low, long high, long* v, bool* perm)
{
    // The option is read before the range is checked, so a bad option is reported ahead of a
    // number out of range. Callers must not use v or perm unless the result is 0.
    int rc = set_readint(v);
    if (rc == 0)
        rc = set_permopt(perm);
    if (rc == 0)
        rc = set_range(word, *v, low, high);
    return rc;
}

// A number in a range with the permanently option.
int h_int_perm(const set_row& k)
{
    // The range check comes before the cast to int, so the row's low and high must themselves fit
    // an int. k.ivalue is set only for rows whose setting is an int.
    long v = 0;
    bool perm = false;
    if (const int rc = read_int_perm(k.word, k.low, k.high, &v, &perm))
        return rc;
    *k.ivalue = static_cast<int>(v);
    set_recordint(v, k.word, perm);
    return 0;
}

// A number in a range, strict.
int h_int_strict(const set_row& k)
{
    // Here trailing text is an error in place of an option, and it is reported before a number out
    // of range.
    long v = 0;
    int rc = set_readint(&v);
    if (rc == 0)
        rc = set_nothing_allowed();
    if (rc == 0)
        rc = set_range(k.word, v, k.low, k.high);
    if (rc)
        return rc;
    *k.ivalue = static_cast<int>(v);
    return 0;
}

// A number kept for the front end's preferences, then the recorded note.
int h_int_recorded(const set_row& k)
{
    // The value is already stored by h_int_strict when the note is written; a failure there skips
    // the note.
    const int rc = h_int_strict(k);
    if (rc == 0)
        set_recorded(k.word);
    return rc;
}

// A whole number alone on the line (zero allowed), then checked to lie in
// low..high (the message names the keyword word).
int read_strict_int(const char* word, long low, long high, long* v)
{
    // SET_STRICT makes the parser itself refuse trailing text, so no separate end-of-line check
    // follows.
    int rc = set_parseint(v, nullptr, SET_STRICT | SET_ZEROOK | SET_NO16BIT);
    if (rc == 0)
        rc = set_range(word, *v, low, high);
    return rc;
}

// ---- Handlers with their own rules -----------------------------------------------------

// The line size goes to the Results context, which keeps it within 40 to 255;
// the setting takes the size the context ends up with.
void apply_linesize(long v)
{
    // Reading the size back keeps settings.linesize equal to what the context uses. The other
    // branch applies the same limits by hand: 20, which versions below 7.0 accept, becomes 40, and
    // 500 becomes 255.
    if (qtx_results) {
        qtx_setlinesize(qtx_results, static_cast<int>(v));
        settings.linesize = qtx_getlinesize(qtx_results);
    } else {
        settings.linesize = static_cast<int>(v < 40 ? 40 : v > 255 ? 255 : v);
    }
}

// No limits are applied here, so callers check 0 to 32000 first. The setting is kept even when
// there is no Results context to tell.
void apply_pagesize(long v)
{
    settings.pagesize = static_cast<int>(v);
    if (qtx_results)
        qtx_setpagelen(qtx_results, static_cast<int>(v));
}

// The tail of a setting whose value was read and checked (a choice's code, a
// number): the permanently option, then the value stored and recorded.
int finish_choice(int* dest, int code, const char* keyword)
{
    // This must be a handler's last step: it reads the rest of the line and then stores at once,
    // so the caller has to finish its own checks before the call. A bad option leaves dest
    // untouched.
    bool perm = false;
    if (const int rc = set_permopt(&perm))
        return rc;
    *dest = code;
    set_recordint(code, keyword, perm);
    return 0;
}

int h_level(const set_row& k)
{
    long v = 0;
    bool perm = false;
    if (const int rc = read_int_perm("level", 10, 99, &v, &perm))
        return rc;
    // The value goes through set_level and not straight into the setting, so that the macro
    // S_level follows it.
    set_level(static_cast<int>(v));
    set_recordint(v, k.word, perm);
    return 0;
}

int h_linesize(const set_row&)
{
    long v = 0;
    // Versions below 7.0 accept 10 to 32000, later ones 40 to 255. apply_linesize may still narrow
    // an old-style value, so the stored size can differ from the typed one.
    const bool old = interp_state.version < 700;
    if (const int rc = read_strict_int("linesize", old ? 10 : 40, old ? 32000 : 255, &v))
        return rc;
    apply_linesize(v);
    return 0;
}

int h_pagesize(const set_row&)
{
    long v = 0;
    if (const int rc = read_strict_int("pagesize", 0, 32000, &v))
        return rc;
    apply_pagesize(v);
    return 0;
}

// The old `set display` and `set log` forms (version below 7.0).
int h_olddisplay(const set_row&)
{
    const std::string sub = tok_next(set_delims);
    if (sub.empty())
        return err_msg(RC_SYNTAX);
    // The number is read before the subkeyword is recognized, so a bad number is reported even
    // when the subkeyword is unknown too. The range is checked later because each subkeyword has
    // its own.
    long v = 0;
    int rc = set_parseint(&v, nullptr, SET_STRICT | SET_ZEROOK | SET_NO16BIT);
    if (rc)
        return rc;
    if (prs_isabbrev(sub.c_str(), "linesize", 1)) {
        rc = set_range("linesize", v, 10, 32000);
        if (rc)
            return rc;
        apply_linesize(v);
        return 0;
    }
    if (prs_isabbrev(sub.c_str(), "pagesize", 1)) {
        rc = set_range("pagesize", v, 0, 32000);
        if (rc)
            return rc;
        apply_pagesize(v);
        return 0;
    }
    // At least six letters are needed here, while a single letter is enough for linesize and
    // pagesize.
    if (prs_isabbrev(sub.c_str(), "varlabelpos", 6)) {
        rc = set_range("varlabelpos", v, 8, 32);
        if (rc == 0)
            settings.varlabelpos = static_cast<int>(v);
        return rc;
    }
    return err_notallowed(sub.c_str());
}

int h_more(const set_row&)
{
    const std::string tok = tok_next(set_delims_num);
    if (tok.empty())
        return err_required("on or off");
    // The stored code runs opposite to the words: on is 0 and off is 1. A typed number shares that
    // scale, so "set more 1" does the same as "set more off".
    long v = 0;
    if (tok == "on")
        v = 0;
    else if (tok == "off")
        v = 1;
    else if (lex_atol(tok.c_str(), &v) != 0)
        return err_required("on or off");
    else {
        const int rc = set_range("more", v, 0, 30000);
        if (rc)
            return rc;
    }
    bool perm = false;
    const int rc = set_permopt(&perm);
    if (rc)
        return rc;
    // Only the codes for on and off can be made permanent. Thus "set more 0, permanently" passes
    // as on, while 5 with the option is refused before anything is stored.
    if (perm && v != 0 && v != 1) {
        out_err("old syntax -set more #- may not be combined with permanent option\n");
        return RC_SYNTAX;
    }
    settings.more = static_cast<int>(v);
    // Every value except 1 leaves the prompt on in the Results context, numbers above 1 included.
    if (qtx_results)
        qtx_setmoreon(qtx_results, settings.more != 1);
    if (perm) {
        set_recordint(v, "more", true);
    }
    return 0;
}

int h_output(const set_row&)
{
    std::string w = tok_next(set_delims);
    if (w.empty())
        return err_msg(RC_SYNTAX);
    if (w.size() > 7)
        w.resize(7);
    // Trailing text is checked before the word is recognized, so it is the error reported when
    // both are wrong.
    const int rc = set_nothing_allowed();
    if (rc)
        return rc;
    // One letter is enough: p stores 0, i stores 2 and e stores 3.
    if (prs_isabbrev(w.c_str(), "proc", 1))
        settings.output = 0;
    else if (prs_isabbrev(w.c_str(), "inform", 1))
        settings.output = 2;
    else if (prs_isabbrev(w.c_str(), "error", 1))
        settings.output = 3;
    else
        return err_notallowed(w.c_str());
    return 0;
}

int h_type(const set_row&)
{
    const std::string w = tok_next(set_delims);
    // Code 0 stands for both a missing word and a name that var_typecode does not know.
    const int code = w.empty() ? 0 : var_typecode(w.c_str());
    if (code == 0)
        return err_foundwhere(w.c_str(), true, "'float' or 'double'", false);
    const int rc = set_nothing_allowed();
    if (rc)
        return rc;
    // From version 8.0 on only float and double may be the default; below that, whatever type
    // var_typecode recognizes is accepted.
    if (interp_state.version >= 800 && code != DS_FLOAT && code != DS_DOUBLE) {
        out_err(std::string("-set type- may not be set to ") + var_typename(code) + "; float and double are allowed\n");
        return RC_SYNTAX;
    }
    settings.type = code;
    return 0;
}

int h_dp(const set_row&)
{
    const std::string w = tok_next(set_delims);
    // At least three letters are needed. The number is what gets recorded, period as 0 and comma
    // as 1, while the setting itself is only a flag for comma.
    int v;
    if (!w.empty() && prs_isabbrev(w.c_str(), "period", 3))
        v = 0;
    else if (!w.empty() && prs_isabbrev(w.c_str(), "comma", 3))
        v = 1;
    else
        return err_msg(RC_SYNTAX);
    bool perm = false;
    const int rc = set_permopt(&perm);
    if (rc)
        return rc;
    settings.dp_comma = v == 1;
    set_recordint(v, "dp", perm);
    return 0;
}

int h_logtype(const set_row&)
{
    const std::string w = tok_next(set_delims);
    // The codes are those t_logtype reads back: 1 for text, 2 for qtx.
    int v;
    if (!w.empty() && prs_isabbrev(w.c_str(), "text", 1))
        v = 1;
    else if (!w.empty() && prs_isabbrev(w.c_str(), "qtx", 1))
        v = 2;
    else {
        out_classkeep keep;
        out_textin(OUT_ERROR, "syntax error:  the valid valid default logtypes are ");
        out_qtx("{wh:text} and {wh:qtx}\n");
        return RC_SYNTAX;
    }
    return finish_choice(&settings.logtype, v, "logtype");
}

int h_charset(const set_row&)
{
    const std::string w = tok_next(set_delims);
    // Without an argument the current value is printed and nothing changes. The return is still 0,
    // so cmd_set calls the changed hook for the keyword as well.
    if (w.empty()) {
        out_classkeep keep;
        out_textin(OUT_TEXT, settings.charset == 1 ? "latin1\n" : "mac\n");
        return 0;
    }
    int v;
    if (w == "latin1")
        v = 1;
    else if (w == "mac")
        v = 0;
    else {
        out_err("charset " + w + " invalid\n");
        return RC_SYNTAX;
    }
    return finish_choice(&settings.charset, v, "charset");
}

int h_searchdefault(const set_row&)
{
    const std::string w = tok_next(set_delims);
    // The words must be typed in full. t_search names codes 2 and 3 and shows anything else as
    // local, so a new code needs a case there too.
    int v = 0;
    if (w == "local")
        v = 1;
    else if (w == "net")
        v = 2;
    else if (w == "all")
        v = 3;
    else
        return err_foundwhere(w.c_str(), true, "{cmd:local}, {cmd:net}, or {cmd:all}", false);
    return finish_choice(&settings.searchdefault, v, "searchdefault");
}

int h_scrollbufsize(const set_row& k)
{
    const int rc = h_int_strict(k);
    // The setting changes at once, but the note tells the user that the running session keeps its
    // buffer.
    if (rc == 0)
        set_note("scrollbufsize", "will take effect the next time you launch Zanto");
    return rc;
}

int h_reventries(const set_row&)
{
    long v = 0;
    // Parsed without SET_STRICT, because the permanently option may follow the number;
    // finish_choice reads it.
    if (const int rc = set_parseint(&v, nullptr, SET_NO16BIT))
        return rc;
    if (v < 50 || v > 500) {
        out_err("-set reventries- must be between 50 and 500\n");
        return RC_SYNTAX;
    }
    return finish_choice(&settings.reventries, static_cast<int>(v), "reventries");
}

int h_colorchoice(const set_row& k)
{
    const std::string w = tok_next(set_delims);
    if (w.empty())
        return err_msg(RC_SYNTAX);
    // -1 marks a word that matched nothing, since 0 is the code for automatic. The codes must
    // agree with set_colorname, which turns them back into words. Only automatic can be shortened,
    // to four letters.
    int v = -1;
    if (prs_isabbrev(w.c_str(), "automatic", 4))
        v = 0;
    else if (w == "asis")
        v = 1;
    else if (w == "gs1")
        v = 2;
    else if (w == "gs2")
        v = 3;
    else if (w == "gs3")
        v = 4;
    if (v < 0) {
        out_err(std::string("invalid ") + k.word + " value\n    " + k.word +
                " may be -automatic-, -asis-, -gs1-, -gs2-, or -gs3-\n");
        return RC_SYNTAX;
    }
    return finish_choice(k.ivalue, v, k.word);
}

// A text read with the delimiters of the text settings.
int read_text(std::string& out, std::size_t maxlen, const char* delims)
{
    // A quote left at the front of the token is dropped before the length is measured, so it does
    // not count toward maxlen. A text that is too long is refused, not cut, and out is then left
    // alone. An empty text is accepted.
    const char* t = tok_next(delims);
    std::string s = t;
    if (!s.empty() && s[0] == '"')
        s.erase(0, 1);
    if (s.size() > maxlen)
        return err_msg(RC_SYNTAX);
    out = s;
    return 0;
}

// Colon, slash and backslash are not among these, so a path or a host with a port is not split at
// them.
const char text_delims[] = " \"'`;,<>()=[]{}|";

int h_curscm(const set_row&)
{
    std::string s;
    // The colon ends the text here, unlike in text_delims, and at most 32 characters are allowed.
    int rc = read_text(s, 32, " \"'`:;,={}");
    if (rc == 0)
        rc = set_nothing_allowed();
    if (rc)
        return rc;
    settings.curscm = s;
    return 0;
}

int h_proxytext(const set_row& k)
{
    std::string s;
    int rc = read_text(s, 498, text_delims);
    if (rc == 0)
        rc = set_nothing_allowed();
    if (rc)
        return rc;
    // One handler serves three keywords and chooses the setting by the row's word. Whatever is not
    // the host or the user goes to the password, so a further keyword on this handler needs its
    // own branch.
    if (std::strcmp(k.word, "httpproxyhost") == 0)
        settings.httpproxyhost = s;
    else if (std::strcmp(k.word, "httpproxyuser") == 0)
        settings.httpproxyuser = s;
    else
        settings.httpproxypw = s;
    set_recorded(k.word);
    return 0;
}

int h_haverdll(const set_row& k)
{
    std::string s;
    int rc = read_text(s, 498, text_delims);
    if (rc == 0)
        rc = set_nothing_allowed();
    // The name is handed to haver_setdll only once the whole line has been checked, and the note
    // follows only if that call accepts it.
    if (rc == 0)
        rc = haver_setdll(s.c_str());
    if (rc)
        return rc;
    set_recorded(k.word);
    return 0;
}

// The system's proxy as host and port: on this platform the http_proxy
// variable of the environment ("http://host:port/", the scheme and the path
// optional).  False when it is missing or malformed.
bool system_proxy(std::string& host, long& port)
{
    const char* env = plat_getenv("http_proxy");
    if (!env)
        return false;
    std::string t(env, strnlen(env, 499));
    if (const std::size_t scheme = t.find("://"); scheme != std::string::npos)
        t.erase(0, scheme + 3);
    if (const std::size_t slash = t.find('/'); slash != std::string::npos)
        t.erase(slash);
    if (const std::size_t at = t.rfind('@'); at != std::string::npos)
        t.erase(0, at + 1);
    // The last colon separates host and port. A value without a colon, such as "proxy", or with
    // nothing before it, such as ":8080", counts as malformed.
    const std::size_t colon = t.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    long p = 0;
    if (lex_atol(t.c_str() + colon + 1, &p) != 0)
        return false;
    // Both outputs are written only after every check has passed, so the caller's variables stay
    // as they were on failure.
    host = t.substr(0, colon);
    port = p;
    return true;
}

int h_httpproxy(const set_row&)
{
    bool v = false;
    int rc = set_parseonoff(&v, false);
    if (rc)
        return rc;
    if (v) {
        rc = set_options_only();
        if (rc)
            return rc;
        // The init option defaults to on while no proxy host is set and to off once there is one,
        // so a host the user entered is replaced only when init is asked for.
        const bool init = prs_opt_onoff("init", 4, settings.httpproxyhost.empty() ? 1 : 0) != 0;
        rc = prs_opt_check();
        if (rc)
            return rc;
        std::string host;
        long port = 0;
        // If the system gives no usable proxy, the command still succeeds and turns the proxy on
        // with the host and port as they stand.
        if (init && system_proxy(host, port)) {
            settings.httpproxyhost = host;
            settings.httpproxyport = static_cast<int>(port);
            out_classguard guard;
            out_textin(OUT_TEXT, "(httpproxyhost and port obtained from operating system)\n");
        }
    } else {
        // Turning the proxy off takes no options, so the command must end here.
        rc = set_endofcmd(true);
        if (rc)
            return rc;
    }
    settings.httpproxy = v;
    set_recorded("httpproxy");
    return 0;
}

int h_httpproxyauth(const set_row& k)
{
    const int rc = h_onoff_strict(k);
    if (rc == 0)
        set_recorded(k.word);
    return rc;
}

int h_matsize(const set_row&)
{
    long v = 0;
    bool perm = false;
    if (const int rc = read_int_perm("matsize", 10, 800, &v, &perm))
        return rc;
    // A trial run only: both blocks are freed again at once. The second is requested while the
    // first is held, so the two must fit together. At the upper limit of 800 the first is 800 *
    // 811 * 8 = 5190400 bytes.
    void* a = mem_alloc(static_cast<std::size_t>(v) * (v + 11) * 8);
    void* b = a ? mem_alloc(static_cast<std::size_t>(v) * 8) : nullptr;
    if (b)
        mem_free(b);
    if (a)
        mem_free(a);
    if (!a || !b) {
        out_err("operating system refuses to provide memory\n");
        return RC_NOMEM_OS;
    }
    settings.matsize = static_cast<int>(v);
    // The preference is written directly under mem_pl_w, without set_recordint. A failed write
    // changes only the note, not the return code, and the new size stays in force.
    if (perm) {
        const bool stored = win_regstoreint("mem_pl_w", "matsize", static_cast<int>(v));
        set_note("matsize", stored ? "preference recorded" : "preference not recorded");
    }
    return 0;
}

int h_maxvar(const set_row&)
{
    // Refused whatever the argument; the rest of the line is not read.
    out_err("-set maxvar- allowed only with Zanto/XL\n");
    return RC_SYNTAX;
}

// Applies a new memory size: refused while the dataset holds anything.
int set_memapply(std::size_t bytes)
{
    if (ds_obsarea.nvar > 0 || ds_obsarea.nobs > 0)
        return err_msg(RC_DATALOST);
    // Nonzero codes from ds_setmemory are turned into the command's error codes below, with
    // RC_LIMIT for those that have no case of their own.
    const int r = ds_setmemory(bytes);
    switch (r) {
    case 0: {
        char buf[48];
        // Prints the size now in ds_memsettings, in whole kilobytes, and not the number of bytes
        // that was asked for.
        std::snprintf(buf, sizeof buf, "(%zuk)\n", ds_memsettings.memory / 1024);
        out_classkeep keep;
        out_textin(OUT_TEXT, buf);
        return 0;
    }
    case 3: return err_msg(910);
    case 4: return err_msg(912);
    case 5: return err_msg(909);
    case 6: return err_msg(913);
    case 7: return err_msg(914);
    case 8: return err_msg(691);
    default: return err_msg(RC_LIMIT);
    }
}

int h_memory(const set_row&)
{
    // A sign makes the amount relative to the current size. It may stand alone, as in "+ 10m", or
    // be joined to the number, as in "+10m"; both forms leave only the number and its unit in tok.
    std::string tok = tok_next(set_delims_num);
    int sign = 0;
    if (tok == "-" || tok == "+") {
        sign = tok == "-" ? -1 : 1;
        tok = tok_next(set_delims_num);
        if (tok.empty())
            return err_msg(RC_SYNTAX);
    } else if (!tok.empty() && (tok[0] == '-' || tok[0] == '+')) {
        sign = tok[0] == '-' ? -1 : 1;
        tok.erase(0, 1);
    }
    if (tok.empty())
        return err_msg(RC_SYNTAX);
    // Without a letter the number counts kilobytes: "500" is 512000 bytes, "500b" is 500 and "10m"
    // is 10485760.
    unsigned long long unit = 1024;
    switch (tok.back()) {
    case 'b':
    case 'B':
        unit = 1;
        tok.pop_back();
        break;
    case 'k':
    case 'K':
        unit = 1024;
        tok.pop_back();
        break;
    case 'm':
    case 'M':
        unit = 1048576;
        tok.pop_back();
        break;
    case 'g':
    case 'G':
        unit = 1073741824;
        tok.pop_back();
        break;
    default: break;
    }
    long n = 0;
    if (lex_atol(tok.c_str(), &n) != 0)
        return err_foundwhere(tok.c_str(), true, "integer", false);
    if (n <= 0)
        return err_msg(RC_SYNTAX);
    unsigned long long size;
    const unsigned long long amount = unit * static_cast<unsigned long long>(n);
    if (sign != 0) {
        // Unsigned multiplication wraps round silently, so dividing back shows whether the product
        // overflowed.
        if (amount / unit != static_cast<unsigned long long>(n))
            return err_msg(912);
        const unsigned long long cur = ds_memsettings.memory;
        if (sign < 0) {
            // Taking away more than the current size would wrap round to a huge unsigned number,
            // so it is refused first.
            if (amount > cur)
                return err_msg(912);
            size = cur - amount;
        } else {
            size = cur + amount;
        }
    } else {
        // Caps a plain size at 2^32 bytes. Comparing n with the quotient avoids relying on a
        // product that may have wrapped; with unit g, 4 is accepted and 5 is refused.
        if (static_cast<unsigned long long>(n) > (1ull << 32) / unit)
            return err_msg(912);
        size = amount;
    }
    // The option has to be read before set_memapply, so that a typing error cannot be found after
    // memory has already been resized.
    bool perm = false;
    int rc = set_permopt(&perm);
    if (rc)
        return rc;
    rc = set_memapply(static_cast<std::size_t>(size));
    if (rc)
        return rc;
    if (perm) {
        char buf[32];
        // Stored as text in bytes, because a size such as 4294967296 does not fit the int that
        // win_regstoreint is given elsewhere.
        std::snprintf(buf, sizeof buf, "%llu", size);
        const bool stored = win_regstore("mem_pl_w", "memory", buf);
        set_note("memory", stored ? "preference recorded" : "preference not recorded");
    }
    return 0;
}

int h_obs(const set_row&)
{
    long v = 0;
    int rc = set_parseint(&v, nullptr, SET_STRICT | SET_NEGOK | SET_ZEROOK | SET_NO16BIT);
    if (rc)
        return rc;
    const int old = ds_obsarea.nobs;
    const long cap = ds_maxobs();
    // The lower limit is the current count, so observations can be added but not dropped; giving
    // the current count passes and changes nothing.
    rc = set_range("obs", v, old, cap - 1);
    if (rc)
        return rc;
    // The request keeps one more than v: with mobs at 1000 and v at 1500 it asks for 501 more.
    if (v >= ds_obsarea.mobs) {
        rc = ds_growobs(static_cast<int>(v - ds_obsarea.mobs + 1));
        if (rc)
            return err_msg(rc);
    }
    const int nvar = ds_obsarea.nvar;
    const int esample = var_find("(e)");
    // Observations count from 1, so the new ones are old + 1 to v. Strings start empty and numbers
    // missing, except the variable (e), which starts at 0.
    for (int i = old + 1; i <= v; ++i) {
        for (int j = 1; j <= nvar; ++j) {
            if (ds_isstrtype(var_type(j)))
                ds_putstrz(j, i, "");
            else
                ds_putnum(j, i, j == esample ? 0.0 : DS_MISSING);
        }
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "obs was %d, now %ld\n", old, v);
    {
        out_classkeep keep;
        out_textin(OUT_TEXT, buf);
    }
    if (v != old)
        ds_obsarea.changed = true;
    // The count is raised last, after the new observations have been filled, so it does not cover
    // cells without values.
    ds_obsarea.nobs = static_cast<std::int32_t>(v);
    return 0;
}

int h_oldmaxvar(const set_row& k)
{
    // -1 means not given. The line is a run of keyword and number pairs in free order, and a
    // repeated keyword overwrites its earlier number. cmd_set has already consumed the first
    // keyword, so the loop starts from the row's word.
    long maxobs = -1, oldmaxvar = -1, width = -1;
    std::string w = k.word;  // the keyword already read
    for (;;) {
        long* dest;
        if (prs_isabbrev(w.c_str(), "old_maxvar", 4))
            dest = &oldmaxvar;
        else if (prs_isabbrev(w.c_str(), "maxobs", 4))
            dest = &maxobs;
        else if (prs_isabbrev(w.c_str(), "width", 2) || prs_isabbrev(w.c_str(), "lrecl", 2))
            dest = &width;
        else
            return err_notallowed(w.c_str());
        const int rc = set_parseint(dest, nullptr, SET_NO16BIT);
        if (rc)
            return rc;
        w = tok_next(set_delims);
        if (w.empty())
            break;
    }
    if (interp_state.version >= 500 && (maxobs < 0 || (oldmaxvar < 0 && width < 0))) {
        out_classkeep keep;
        out_textin(OUT_TEXT, "(maxvar and maxobs no longer need be set with this version of Zanto)\n");
    }
    // Data in memory stops the command even when the numbers given would not lead to a new size.
    if (ds_obsarea.nvar > 0 || ds_obsarea.nobs > 0)
        return err_msg(RC_DATALOST);
    // An explicit width wins. Otherwise it is twice old_maxvar: 100 gives 200, while 2 gives 4,
    // which is raised to 6. The result is capped at maxlrecl.
    long wd = width;
    if (wd < 0 && oldmaxvar >= 0) {
        wd = 2 * oldmaxvar;
        if (wd < 5)
            wd = 6;
        if (wd > ds_vartab.maxlrecl)
            wd = ds_vartab.maxlrecl;
    }
    // Without both a width and maxobs there is no size to work out, and the command succeeds
    // without touching memory.
    if (wd < 0 || maxobs < 0)
        return 0;
    const std::size_t ends = static_cast<std::size_t>(ds_obsarea.cur_tm - ds_obsarea.memsize);
    // Each observation is charged four bytes beyond its width: maxobs 1000 and width 200 come to
    // 1000 * 204 + 16 = 204016 bytes, plus ends.
    return set_memapply(static_cast<std::size_t>(maxobs) * static_cast<std::size_t>(wd + 4) + 16 + ends);
}

int h_seed0(const set_row&)
{
    long v = 0;
    const int rc = set_parseint(&v, nullptr, SET_STRICT | SET_NEGOK | SET_ZEROOK | SET_NO16BIT);
    if (rc)
        return rc;
    rng_setseed0(v);
    // The setting takes the state read back from the generator and not the typed number, so it
    // shows what the generator now holds.
    settings.seed0 = static_cast<int>(rng_state0());
    return 0;
}

// set seed from version 3.2 on: a number or a state text of the generator.
int h_seed(const set_row&) { return rng_seedcmd(); }

int h_sortseed(const set_row&)
{
    long v = 0;
    const int rc = set_parseint(&v, nullptr, SET_STRICT | SET_NEGOK | SET_ZEROOK | SET_NO16BIT);
    if (rc)
        return rc;
    settings.sortseed = v;
    return 0;
}

int h_trace(const set_row&)
{
    bool v = false;
    const int rc = set_parseonoff(&v, true);
    if (rc)
        return rc;
    settings.trace = v;
    const int depth = interp_state.depth;
    // Moves the traced range to the current nesting level but keeps its depth. With base 2 and
    // limit 5, a call at level 4 gives limit 4 + 3 = 7 and base 4. The limit must be computed
    // before the base is overwritten. This happens for off as well as on.
    settings.trace_limit = depth + (settings.trace_limit - settings.trace_base);
    settings.trace_base = depth;
    return 0;
}

int h_tracedepth(const set_row&)
{
    long v = 0;
    const int rc = set_parseint(&v, nullptr, SET_STRICT | SET_NO16BIT);
    if (rc)
        return rc;
    if (v < 1 || v > 32000) {
        out_err("-set tracedepth- must be between 1 and 32000\n");
        return RC_SYNTAX;
    }
    settings.tracedepth = static_cast<int>(v);
    // The base stays where the last set trace put it and only the limit moves: base 4 with depth 2
    // gives limit 6.
    settings.trace_limit = settings.trace_base + static_cast<int>(v);
    return 0;
}

int h_tracehilite(const set_row&)
{
    std::string s;
    int rc = read_text(s, 498, text_delims);
    if (rc)
        return rc;
    // The text is a single token, so only options may follow it; the one known here is word, which
    // is off unless given.
    rc = set_options_only();
    if (rc)
        return rc;
    settings.tracehilite_word = prs_opt_onoff("word", 4, 0) != 0;
    rc = prs_opt_check();
    if (rc)
        return rc;
    settings.tracehilite = s;
    return 0;
}

int h_maxdb(const set_row&)
{
    long v = 0;
    bool perm = false;
    if (const int rc = read_int_perm("maxdb", 5, 500, &v, &perm))
        return rc;
    // The hook may be absent, in which case no dialog counts as open. Both the setting and the
    // recorded preference are left alone while dialogs are open.
    if (settings_hooks.dialogs_open && settings_hooks.dialogs_open()) {
        out_err("all dialogs must be cleared before using -set maxdb-; type -discard-\n");
        return RC_ALREADYDEFINED;
    }
    settings.maxdb = static_cast<int>(v);
    set_recordint(v, "maxdb", perm);
    return 0;
}

int h_floatwindow(const set_row& k)
{
    const std::string w = tok_next(set_delims);
    int v;
    if (w == "float")
        v = 1;
    else if (w == "nofloat")
        v = 0;
    else
        return err_required("float or nofloat");
    int rc = set_options_only();
    if (rc)
        return rc;
    const bool perm = prs_opt_onoff("permanently", 4, 0) != 0;
    rc = prs_opt_check();
    if (rc)
        return rc;
    // The option is mandatory here, unlike in h_onoff_perm: the keyword is refused without it, and
    // the value is therefore always recorded as permanent.
    if (!perm)
        return err_required("permanently option");
    *k.flag = v == 1;
    set_recordint(v, k.word, true);
    return 0;
}

int h_xptheme(const set_row&)
{
    const std::string w = tok_next(set_delims);
    if (w != "on" && w != "off")
        return err_required("on or off");
    int rc = set_options_only();
    if (rc)
        return rc;
    const bool perm = prs_opt_onoff("permanently", 4, 0) != 0;
    rc = prs_opt_check();
    if (rc)
        return rc;
    if (!perm)
        return err_required("permanently option");
    // Nothing in settings changes; only the stored preference does, and it is read at a later
    // start. A failed write alters the note but the command still returns 0.
    const bool stored = win_regstoreint("set_w", "xptheme", w == "on" ? 1 : 0);
    set_note("xptheme", stored ? "preference recorded; restart required to take effect" : "preference not recorded");
    return 0;
}

int h_pollrate(const set_row& k)
{
    long v = 0;
    const int rc = set_parseint(&v, nullptr, SET_STRICT | SET_NO16BIT);
    if (rc)
        return rc;
    // Serves two keywords. pollrate also sets the inner rate to ten times the number, so 5 gives
    // 50; the other keyword stores only polltime.
    if (std::strcmp(k.word, "pollrate") == 0) {
        settings.pollrate = static_cast<int>(v);
        settings.pollrate_inner = static_cast<int>(10 * v);
    } else {
        settings.polltime = static_cast<int>(v);
    }
    return 0;
}

int h_parseint_range(const set_row& k)
{
    long v = 0;
    if (const int rc = read_strict_int(k.word, k.low, k.high, &v))
        return rc;
    *k.ivalue = static_cast<int>(v);
    return 0;
}

int h_unlinktimeout(const set_row&)
{
    long v = 0;
    if (const int rc = read_strict_int("unlinktimeout", 0, 5000, &v))
        return rc;
    // Stored as std::uint32_t, for which int_of yields no pointer, so the generic handlers that
    // write through k.ivalue cannot serve this setting.
    settings.unlinktimeout = static_cast<std::uint32_t>(v);
    return 0;
}

int h_tol(const set_row&)
{
    const std::string which = tok_next(set_delims);
    const std::string num = tok_next(set_delims_num);
    double v = 0;
    if (which.empty() || num.empty() || lex_atod(num.c_str(), &v, false) != 0)
        return err_msg(RC_SYNTAX);
    const int rc = set_nothing_allowed();
    if (rc)
        return rc;
    // Only the first character of the name is looked at. tol r keeps a whole number, so 2.9 is
    // stored as 2, while the other three keep the fraction.
    switch (which[0]) {
    case '0': settings.tol0 = v; break;
    case '1': settings.tol1 = v; break;
    case '2': settings.tol2 = v; break;
    case 'r': settings.tolr = static_cast<int>(v); break;
    default: return err_msg(RC_SYNTAX);
    }
    return 0;
}

int h_prefix(const set_row&)
{
    char file[500] = {};
    // The position is saved before the file name is read, to tell the two failures apart: an error
    // with text on the line is returned, while an error with nothing there means an empty prefix,
    // which clears the setting.
    const char* before = tok_rest();
    const int rc0 = tok_filespec(file);
    const bool read_something = *lex_skipblanks(before) != '\0';
    if (rc0 && read_something)
        return err_msg(rc0);
    if (rc0)
        file[0] = '\0';
    const int rc = set_nothing_allowed();
    if (rc)
        return rc;
    settings.prefix = file;
    return 0;
}

int h_smalldlg(const set_row& k) { return set_irrelevant(k.word); }

// The scheme: a name whose file "scheme-NAME.scheme" (or "NAME.scheme") lies
// along the ado path.
int h_scheme(const set_row& k)
{
    const std::string name = tok_next(set_delims);
    if (name.empty())
        return err_msg(RC_SYNTAX);
    // The name is checked before it is made part of a file name.
    if (const int rc = lex_chkname(name.c_str(), true))
        return rc;
    char path[PATH_BUFSIZE];
    // The path found is not kept; the search only proves that the scheme exists. The name with the
    // "scheme-" prefix is tried first.
    if (!prog_adopath_find(("scheme-" + name).c_str(), "scheme", 1, path, sizeof path) &&
        !prog_adopath_find(name.c_str(), "scheme", 1, path, sizeof path)) {
        out_err("scheme " + name + " not found\n");
        return RC_NOTFOUND;
    }
    bool perm = false;
    if (const int rc = set_permopt(&perm))
        return rc;
    settings.scheme = name;
    set_recordtext(name.c_str(), k.word, perm);
    return 0;
}


// A keyword whose command a later subsystem installs (set_own).
int owned(const set_row& k)
{
    // Looked up at each call, since the command may be installed at any time. cmd_set already
    // passes over rows without an owner, so the fallback code matters for other callers.
    const set_ownhandler h = set_owner(k.word);
    return h ? h() : RC_UNRECOGNIZED;
}

// For a bool the plain overload below is an exact match and wins over this template; other types
// get null. With int_of and text_of this gives a row at most one non-null pointer, and a handler
// must be paired with a setting of the type it writes through.
template <class T>
bool* flag_of(T&)
{
    return nullptr;
}
bool* flag_of(bool& v) { return &v; }
template <class T>
int* int_of(T&)
{
    return nullptr;
}
int* int_of(int& v) { return &v; }
template <class T>
std::string* text_of(T&)
{
    return nullptr;
}
std::string* text_of(std::string& v) { return &v; }

// An int picks the template below, because that is an exact match, and so prints as a number and
// not as on or off.
std::string plain_text(bool v) { return v ? "on" : "off"; }
std::string plain_text(const std::string& v) { return v; }
template <class T>
std::string plain_text(const T& v)
{
    return std::to_string(v);
}

}  // namespace

using namespace setdef;

// The rows of settings.def, in its order.
const set_row set_rows[] = {
#define always set_when::always
#define below320 set_when::below320
#define from320 set_when::from320
#define below700 set_when::below700
#define below800 set_when::below800
#define below900 set_when::below900
#define debugmode set_when::debugmode
#define ZSET(type, field, dflt, kw, shortest, when, handler, low, high, flags, section, shown, note, topic) \
    {#kw,                                                                                                   \
     shortest,                                                                                              \
     when,                                                                                                  \
     handler,                                                                                               \
     flag_of(settings.field),                                                                               \
     int_of(settings.field),                                                                                \
     text_of(settings.field),                                                                               \
     [] { return plain_text(settings.field); },                                                             \
     low,                                                                                                   \
     high,                                                                                                  \
     flags,                                                                                                 \
     section,                                                                                               \
     &shown,                                                                                                \
     note,                                                                                                  \
     topic},
#define ZKEY(kw, shortest, when, handler, flags, section, shown, note, topic) \
    {#kw, shortest, when, handler, nullptr, nullptr, nullptr, nullptr, 0, 0, flags, section, &shown, note, topic},
#define ZFIELD(type, field, dflt)
#include "zanto/platform/settings.def"
#undef ZSET
#undef ZKEY
#undef ZFIELD
#undef always
#undef below320
#undef from320
#undef below700
#undef below800
#undef below900
#undef debugmode
};
const int set_nrows = sizeof set_rows / sizeof set_rows[0];

void set_level(int level)
{
    // The macro is written only when the level changes or the macro does not exist yet, so the
    // first call defines S_level even if the level is already right.
    if (settings.level != level || !mac_find("S_level")) {
        settings.level = level;
        char text[16];
        std::snprintf(text, sizeof text, "%d", level);
        mac_set("S_level", text);
    }
}

// The handler owned is local to this file, so other files need this function to recognize such
// rows.
bool set_row_isowned(const set_row& r) { return r.handler == owned; }

bool set_when_holds(set_when w)
{
    // Versions are held times one hundred, so 700 is 7.0, and a limit belongs to the newer side:
    // at exactly 700 below700 is false. from320 and below320 never hold together, which lets one
    // keyword have a row for each.
    const int v = interp_state.version;
    switch (w) {
    case set_when::always: return true;
    case set_when::below700: return v < 700;
    case set_when::below800: return v < 800;
    case set_when::below900: return v < 900;
    case set_when::from320: return v >= 320;
    case set_when::below320: return v < 320;
    case set_when::debugmode: return settings.debug;
    }
    return false;
}

int cmd_set(int)
{
    // The word is read from the shared token position, and the handler chosen below goes on
    // reading from there.
    const std::string word = tok_next(set_delims);
    if (word.empty())
        return cmd_query(0);
    // The first row that fits wins, so the order in settings.def settles abbreviations that
    // several keywords would accept. Rows whose version or debugging condition fails are passed
    // over as if absent.
    for (int i = 0; i < set_nrows; ++i) {
        const set_row& k = set_rows[i];
        if (k.word[0] != word[0] || !set_when_holds(k.when))
            continue;
        if (!prs_isabbrev(word.c_str(), k.word, k.shortest))
            continue;
        if (k.handler == owned && !set_owner(k.word))
            continue;  // its subsystem has not installed the command
        const int rc = k.handler(k);
        // The hook gets the full keyword from the row, not the abbreviation typed, and runs only
        // after success.
        if (rc == 0 && settings_hooks.changed)
            settings_hooks.changed(k.word);
        return rc;
    }
    out_err("-set " + word + "- not allowed; '" + word + "' not recognized\n");
    return RC_UNRECOGNIZED;
}
