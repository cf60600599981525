// Argument readers shared by the handlers of `set` and by the commands that
// take on/off switches: on/off words, integers, the `permanently` option, and
// the notes that record a preference or call a keyword obsolete.
#include <cstdio>
#include <cstring>
#include <string>

#include "set_private.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/platform/settings_store.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

// The delimiter set of `set`: the standard set without "-" and "+" is used
// for numbers so that a sign belongs to the number.
const char set_delims[] = " \"'`~:;,<>/?!@|#$%^&*()-+=[]{}";
const char set_delims_num[] = " \"'`~:;,<>/?!@|#$%^&*()=[]{}";

// The parser's return code is handed back as it is, and the callers here take any non-zero code as
// the failure to return.
int set_nothing_allowed() { return prs_standard_plain(prs_notallowed, prs_notallowed); }

int set_options_only() { return prs_standard_plain(prs_notallowed, prs_optional); }

// Reads one word and accepts only exactly "on" or "off". The caller's flag is written last, so a
// missing word, a wrong word or, when strict, text left over leaves the old setting as it was.
int set_parseonoff(bool* flag, bool strict)
{
    const std::string tok = tok_next(set_delims);
    if (tok.empty())
        return err_required("on or off");
    bool value;
    if (tok == "on")
        value = true;
    else if (tok == "off")
        value = false;
    else
        return err_foundwhere(tok.c_str(), true, "on or off", false);
    if (strict) {
        const int rc = set_nothing_allowed();
        if (rc)
            return rc;
    }
    *flag = value;
    return 0;
}

// Both forms return 0 when nothing is left. The strict one leaves the check to the parser, while
// the other consumes one more token and returns RC_NOTALLOWED if it is not empty, without printing
// anything itself.
int set_endofcmd(bool strict)
{
    if (strict)
        return set_nothing_allowed();
    const char* t = tok_next(set_delims);
    return *t ? RC_NOTALLOWED : 0;
}

// buf must have room for 4 bytes, "off" and its terminator.
void set_onoff(char* buf, bool flag) { std::strcpy(buf, flag ? "on" : "off"); }

// value must not be null, but dest may be, and then the 16-bit limit is not applied. Both are
// written only after the checks pass, so a refused number changes nothing.
int set_parseint(long* value, int* dest, int flags)
{
    const std::string tok = tok_next(set_delims_num);
    long v = 0;
    if (tok.empty())
        return err_msg(RC_SYNTAX);
    if (lex_atol(tok.c_str(), &v) != 0) {
        out_classkeep keep(OUT_ERROR);
        return err_foundwhere(tok.c_str(), true, "integer", false);
    }
    // The two flags are independent: with SET_NEGOK alone -1 passes but 0 is still refused, and
    // with neither flag only positive numbers pass.
    if ((v < 0 && !(flags & SET_NEGOK)) || (v == 0 && !(flags & SET_ZEROOK)))
        return err_msg(RC_SYNTAX);
    if (flags & SET_STRICT) {
        const int rc = set_nothing_allowed();
        if (rc)
            return rc;
    }
    // The accepted range is -32768 to 32766, so 32767 already returns RC_LIMIT.
    if (dest && !(flags & SET_NO16BIT) && (v < -32768 || v > 32766))
        return err_msg(RC_LIMIT);
    *value = v;
    if (dest)
        *dest = static_cast<int>(v);
    return 0;
}

// Unlike set_parseint this takes zero and either sign and does not look at what follows the
// number. On failure value keeps its old content.
int set_readint(long* value)
{
    const std::string tok = tok_next(set_delims_num);
    long v = 0;
    if (tok.empty() || lex_atol(tok.c_str(), &v) != 0)
        return err_foundwhere(tok.empty() ? "nothing" : tok.c_str(), !tok.empty(), "number", false);
    *value = v;
    return 0;
}

// The options must be parsed before prs_opt_onoff can look for the word. perm is already written
// when prs_opt_check runs, so a caller must test the return code before acting on it.
int set_permopt(bool* perm)
{
    const int rc = set_options_only();
    if (rc)
        return rc;
    *perm = prs_opt_onoff("permanently", 4, 0) != 0;
    return prs_opt_check();
}

static void preference_note(const char* keyword, const char* tail)
{
    out_classkeep keep;
    std::string s = "({cmd:set ";
    s += keyword;
    s += "} ";
    s += tail;
    s += ")\n";
    out_qtxin(OUT_TEXT, s);
}

// The keyword must be the row's word in settings.def, because set_loadstored looks the entry up
// under that name in the same section.
void set_recordint(long value, const char* keyword, bool perm)
{
    if (!perm)
        return;
    // A store that cannot be written (a read-only folder, a full device)
    // is said so: the setting holds for this session only.
    const bool stored = win_regstoreint("set_w", keyword, static_cast<int>(value));
    preference_note(keyword, stored ? "preference recorded" : "preference not recorded");
}

// set_loadstored reads the entry back through a 33-byte buffer, so at most 32 characters return at
// the next start.
void set_recordtext(const char* text, const char* keyword, bool perm)
{
    if (!perm)
        return;
    const bool stored = win_regstore("set_w", keyword, text);
    preference_note(keyword, stored ? "preference recorded" : "preference not recorded");
}

// Prints the note only; nothing is written to the store here.
void set_recorded(const char* keyword) { preference_note(keyword, "preference recorded"); }

void set_note(const char* keyword, const char* tail) { preference_note(keyword, tail); }

// Returns 0, so a command that still uses the keyword succeeds with just a note.
int set_obsolete(const char* keyword)
{
    out_classkeep keep;
    out_textin(OUT_TEXT, std::string("(-set ") + keyword + "- is irrelvant nowadays)\n");
    return 0;
}

int set_irrelevant(const char* keyword)
{
    out_classkeep keep;
    out_textin(OUT_TEXT, std::string("(-set ") + keyword + "- irrelevant in this version of Zanto)\n");
    return 0;
}

// The value is clamped before it is narrowed to int, since a plain cast could wrap a huge number
// into the allowed range. For example, where long has 64 bits, 4294967297 would become 1, but here
// it is checked as 2147483647.
int set_range(const char* keyword, long value, long low, long high)
{
    return prs_check_irange(keyword,
                            static_cast<int>(value < -2147483647  ? -2147483647
                                             : value > 2147483647 ? 2147483647
                                                                  : value),
                            static_cast<int>(low), static_cast<int>(high));
}
