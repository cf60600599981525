// Option lists of built-in commands.  The standard parser only records where
// each option starts; handlers then ask for the options they know through the
// typed getters, which mark what they consumed, and finally call
// prs_opt_check, which reports the first option nobody took.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/lang/argparse.h"
#include "zanto/platform/break.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

const char empty_text[] = "";

// The one option list of the current command. The getters share its marks: bit 1 means a getter
// consumed the option, bit 2 that its name was recognized.
prs_optlist& opts() { return prs_cmd.opts; }

bool is_tok(const char* t, const char* s) { return std::strcmp(t, s) == 0; }

// Leaves the tokenizer on a static empty text, so that it never points into a
// getter's local copy after the getter returns.
void tok_park() { tok_begin(empty_text); }

// Reads an integer argument token: true when the text is a number that is an
// integer within the 32-bit range.
bool read_int(const char* t, int* out)
{
    double v = 0;
    if (lex_atod(t, &v, false) != 0)
        return false;
    // The comparison with floor is written so that NaN fails it, and the range test keeps the cast
    // to int defined.
    if (!(v == std::floor(v)) || v < -2147483648.0 || v > 2147483647.0)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// Copies the raw text of the argument of the option just found (the
// tokenizer stands after its "(") up to the matching ")"; quoted strings are
// kept whole.  Returns false when the parenthesis never closes.
bool raw_argument(std::string& out)
{
    // Works on a pointer into the text, counting parentheses from depth 1 for the one already
    // read. Quoted strings are jumped over, so in ("a) b") the first closing parenthesis does not
    // end the argument. The final one is left out of the copy; if there is none, out gets the rest
    // of the text.
    const char* p = tok_rest();
    const char* b = p;
    int depth = 1;
    while (*p != '\0') {
        if (*p == '`' && p[1] == '"') {
            int d = 0;
            p = tok_skip_cquote(p, &d);
            continue;
        }
        if (*p == '"') {
            p = tok_skip_quote(p, nullptr);
            continue;
        }
        if (*p == '(')
            ++depth;
        if (*p == ')' && --depth == 0)
            break;
        ++p;
    }
    out.assign(b, static_cast<std::size_t>(p - b));
    return depth == 0;
}

// Finds the first unconsumed option whose name matches and which has an argument exactly when
// wantarg says so. Returns its position counted from 1, or 0. On success the tokenizer stands just
// after the opening parenthesis, or after the name for an option without argument, and the getters
// read on from there.
int opt_find(bool wantarg, int min, const char* name, bool nc)
{
    prs_optlist& o = opts();
    for (int i = 0; i < o.count; ++i) {
        // Consumed options are passed over, so asking again for the same name finds its next
        // occurrence.
        if (o.mark[i] & 1)
            continue;
        tok_begin(o.start[i]);
        const char* t = tok_next(tok_delims_nominus);
        bool ok = nc ? prs_isabbrev_nc(t, name, min) : prs_isabbrev(t, name, min);
        if (!ok)
            continue;
        // Set before the argument is looked at: when level is typed without parentheses and a
        // getter wants an argument, the mark stays 2 and prs_opt_check says incorrectly specified
        // rather than not allowed.
        o.mark[i] |= 2;
        const char* n = tok_next(tok_delims_nominus);
        bool hasarg = is_tok(n, "(");
        if (hasarg == wantarg) {
            o.mark[i] |= 1;
            o.last_found = i + 1;
            if (!wantarg)
                tok_unget();
            return i + 1;
        }
    }
    o.last_found = 0;
    return 0;
}

// Takes back the consumed bit and keeps the recognized one, so that prs_opt_check reports an
// option whose argument could not be read. found is the position counted from 1 that opt_find
// returned.
void mark_bad(int found)
{
    if (found > 0 && found <= opts().count)
        opts().mark[found - 1] = 2;
}

// Gives 1 for the name, 0 for its "no" form and deflt for neither. The positive form is asked for
// first and wins; a "no" form typed beside it stays unconsumed and is reported later.
int opt_onoff(const char* name, int min, int deflt, bool nc)
{
    if (opt_find(false, min, name, nc))
        return 1;
    char noname[32] = "no";
    lex_copyn(noname + 2, name, 30);  // "no" and at most 29 characters of the name
    // The two letters of "no" are added to the minimum: with name scale and min 2, sc and nosc are
    // the shortest forms.
    if (opt_find(false, min + 2, noname, nc))
        return 0;
    return deflt;
}

int opt_numlist(const char* name, int min, double* out, int maxcount, bool missing_ok, bool nc)
{
    // With room for one value at most there is no list to expand, so plain numbers are read and
    // missing_ok has no effect.
    if (maxcount <= 1)
        return prs_opt_numbers(name, min, out, maxcount, !nc);
    int f = opt_find(true, min, name, nc);
    if (!f)
        return 0;
    // The list stops before the closing parenthesis, which the next test then consumes. At least
    // one number is required, so empty parentheses count as an error here, unlike in
    // prs_opt_numbers.
    int n = prs_numlist_real(out, 1, maxcount, missing_ok ? NUMLIST_MISSINGOK : 0, 0, 0, ")");
    if (n < 0 || !is_tok(tok_next(tok_delims_nominus), ")")) {
        mark_bad(f);
        return 0;
    }
    return n;
}

}  // namespace

// True when word is a leading part of name with at least min characters. For level with min 2, le
// and lev match, while l is too short and levels too long. An empty word never matches, even with
// min 0.
bool prs_isabbrev(const char* word, const char* name, int min)
{
    std::size_t wl = std::strlen(word), nl = std::strlen(name);
    if (wl == 0 || word[0] != name[0] || wl > nl)
        return false;
    if (static_cast<long>(wl) < min)
        return false;
    return std::strncmp(word, name, wl) == 0;
}

bool prs_isabbrev_nc(const char* word, const char* name, int min)
{
    // Folds only A to Z, so the result does not depend on the locale.
    auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    std::size_t wl = std::strlen(word), nl = std::strlen(name);
    if (wl == 0 || wl > nl || static_cast<long>(wl) < min)
        return false;
    for (std::size_t i = 0; i < wl; ++i)
        if (low(word[i]) != low(name[i]))
            return false;
    return true;
}

// Call it when the opening parenthesis has just been read, which is why depth starts at 1. On
// success the tokenizer stands after the matching one.
int prs_skip_parens()
{
    int depth = 1;
    for (;;) {
        const char* t = tok_next(tok_delims_std);
        if (t[0] == '\0')
            return err_required(")");
        if (t[0] == '"') {
            // tok_next took the string (to the end of the text when it never
            // closes); find out which it was.
            if (tok_quoted_span(nullptr, nullptr, nullptr, nullptr) != 0)
                return err_unmatched_quote();
            continue;
        }
        if (is_tok(t, "("))
            ++depth;
        else if (is_tok(t, ")") && --depth == 0)
            return 0;
    }
}

// prs_options appends to the list without clearing it, so a new command needs this first. Setting
// count to 0 is enough, as entries past it are not looked at.
void prs_options_fresh()
{
    prs_cmd.spec_options = prs_allowed;
    prs_cmd.opts.count = 0;
    prs_cmd.opts.last_found = 0;
}

// Records where each option begins and steps over its argument without reading it: level(90)
// replace gives two entries. It stops after a comma or at the end of the text. The getters start
// the tokenizer again at the recorded places, so the command text must stay in place and unchanged
// until they and prs_opt_check are done.
int prs_options()
{
    prs_optlist& o = opts();
    if (prs_cmd.spec_options == prs_notallowed)
        return err_notallowed("options");
    const char* t = tok_next(tok_delims_nominus);
    while (t[0] != '\0' && !is_tok(t, ",")) {
        if (o.count >= prs_maxopts)
            return err_msg(1003);
        // The place is that of the token read last, so t must be the option's first token whenever
        // the loop comes round. That is why the next token is fetched before going on.
        o.start[o.count] = tok_laststart();
        o.mark[o.count] = 0;
        ++o.count;
        t = tok_next(tok_delims_nominus);
        if (is_tok(t, "(")) {
            int rc = prs_skip_parens();
            if (rc)
                return rc;
            t = tok_next(tok_delims_nominus);
        }
    }
    return 0;
}

int prs_opt_find(bool wantarg, int min, const char* name) { return opt_find(wantarg, min, name, false); }
int prs_opt_find_nc(bool wantarg, int min, const char* name) { return opt_find(wantarg, min, name, true); }

int prs_opt_onoff(const char* name, int min, int deflt) { return opt_onoff(name, min, deflt, false); }
int prs_opt_onoff_nc(const char* name, int min, int deflt) { return opt_onoff(name, min, deflt, true); }

// The argument must be exactly one integer; level(90 95) would fail on the second token. A bad
// argument gives the default, just as an absent option does, and the error shows only once the
// caller runs prs_opt_check.
int prs_opt_int(const char* name, int min, int deflt)
{
    int f = prs_opt_find(true, min, name);
    if (!f)
        return deflt;
    int v = 0;
    const char* t = tok_next(tok_delims_nominus);
    bool ok = read_int(t, &v);
    if (ok && !is_tok(tok_next(tok_delims_nominus), ")"))
        ok = false;
    if (!ok) {
        mark_bad(f);
        return deflt;
    }
    return v;
}

int prs_opt_level(int min)
{
    // The default is stored first, so prs_cmd.level holds a usable value whichever way this
    // returns.
    prs_cmd.level = settings.level;
    int f = prs_opt_find(true, min, "level");
    if (!f)
        return 0;
    int v = 0;
    const char* t = tok_next(tok_delims_nominus);
    bool ok = read_int(t, &v);
    if (ok && !is_tok(tok_next(tok_delims_nominus), ")"))
        ok = false;
    if (!ok) {
        mark_bad(f);
        return 0;
    }
    // A malformed number is left to prs_opt_check, but one outside 10 to 99 is reported at once
    // and its code returned, so the caller must test the result.
    int rc = prs_check_irange("level", v, 10, 99);
    if (rc)
        return rc;
    prs_cmd.level = v;
    return 0;
}

// Reads numbers separated by commas and returns how many. Empty parentheses give 0 without an
// error. A missing comma, a trailing one or more than maxcount numbers spoil the option: the
// result is 0, though out may already hold some values.
int prs_opt_numbers(const char* name, int min, double* out, int maxcount, bool case_sensitive)
{
    int f = case_sensitive ? prs_opt_find(true, min, name) : prs_opt_find_nc(true, min, name);
    if (!f)
        return 0;
    int n = 0;
    const char* t = tok_next(tok_delims_nominus);
    if (is_tok(t, ")"))
        return 0;
    for (;;) {
        double v = 0;
        if (n >= maxcount || lex_atod(t, &v, true) != 0)
            break;
        out[n++] = v;
        t = tok_next(tok_delims_nominus);
        if (is_tok(t, ")"))
            return n;
        if (!is_tok(t, ","))
            break;
        t = tok_next(tok_delims_nominus);
    }
    mark_bad(f);
    return 0;
}

int prs_opt_numlist(const char* name, int min, double* out, int maxcount, bool missing_ok)
{
    return opt_numlist(name, min, out, maxcount, missing_ok, false);
}

int prs_opt_numlist_nc(const char* name, int min, double* out, int maxcount, bool missing_ok)
{
    return opt_numlist(name, min, out, maxcount, missing_ok, true);
}

// Returns 0 both for an absent option and for a list that could not be read; the option's mark
// tells the two apart.
int prs_opt_varlist(const char* name, int min, int* out, int maxcount)
{
    int f = prs_opt_find(true, min, name);
    if (!f)
        return 0;
    int count = 0;
    // Getters print nothing: the reader's own message is held back and the
    // option is reported by prs_opt_check as incorrectly specified.
    int rc = 0;
    {
        // The block ends the guard's life as soon as the variable list has been read, so the
        // capture covers just that call.
        out_classguard keep;
        out_quiet = OUT_CAPTURE;
        rc = prs_opt_varlist_read(out, &count, maxcount, ')');
    }
    if (rc != 0) {
        mark_bad(f);
        return 0;
    }
    return count;
}

// Returns 1 for a file name alone, 2 for saving with the word replace, spelled in full, after a
// comma, and 0 otherwise. dst is emptied when the argument is malformed but left as it was when
// the option is absent.
int prs_opt_using(int min, char* dst, bool saving)
{
    int f = prs_opt_find(true, min, saving ? "saving" : "using");
    if (!f)
        return 0;
    if (tok_filespec(dst) == 0) {
        const char* t = tok_next(tok_delims_std);
        if (is_tok(t, ")"))
            return 1;
        if (saving && is_tok(t, ",")) {
            t = tok_next(tok_delims_std);
            if (is_tok(t, "replace") && is_tok(tok_next(tok_delims_std), ")"))
                return 2;
        }
    }
    dst[0] = '\0';
    mark_bad(f);
    return 0;
}

// For use right after a find with an argument, while the tokenizer stands behind the parenthesis.
// The tokenizer is then set to read dst itself, so the caller must keep that buffer alive and
// unchanged while taking tokens from it.
void prs_opt_rawarg(char* dst, std::size_t size)
{
    std::string arg;
    raw_argument(arg);
    lex_copyn(dst, arg.c_str(), size);
    tok_begin(dst);
}

// Joins the words of the argument with single blanks and drops the quotes around quoted ones: ("a
// b" c) counts as two words and gives a b c, which needs a size of at least 6. Too many words, an
// unclosed quote or too small a buffer leave buf empty and the option marked as bad.
char* prs_opt_words(const char* name, int min, char* buf, std::size_t size, int maxwords)
{
    if (size > 0)
        buf[0] = '\0';
    int f = prs_opt_find(true, min, name);
    if (!f)
        return buf;
    std::string arg;
    raw_argument(arg);
    std::string result;
    bool ok = true;
    int nwords = 0;
    {
        tok_begin(arg.c_str());
        for (;;) {
            const char* t = tok_next(tok_delims_blank);
            if (t[0] == '\0')
                break;
            std::string word;
            if (t[0] == '"') {
                const char *is = nullptr, *ie = nullptr;
                if (tok_quoted_span(tok_laststart(), &is, &ie, nullptr) != 0) {
                    // Errors leave the loop with break and not with return, so that tok_park still
                    // runs before arg goes out of scope.
                    ok = false;
                    break;
                }
                word.assign(is, static_cast<std::size_t>(ie - is));
            } else {
                word = t;
            }
            if (++nwords > maxwords) {
                ok = false;
                break;
            }
            if (!result.empty())
                result += ' ';
            result += word;
        }
        tok_park();
    }
    if (!ok || result.size() + 1 > size) {
        mark_bad(f);
        return buf;
    }
    std::memcpy(buf, result.c_str(), result.size() + 1);
    return buf;
}

// Copies the argument as typed, quotes and blanks included. A text that does not fit with its
// terminator is not cut: dst stays empty and the option is marked as bad.
char* prs_opt_string(const char* name, int min, char* dst, std::size_t size)
{
    if (size > 0)
        dst[0] = '\0';
    int f = prs_opt_find(true, min, name);
    if (!f)
        return dst;
    std::string arg;
    raw_argument(arg);
    if (arg.size() < size) {
        std::memcpy(dst, arg.c_str(), arg.size() + 1);
    } else {
        mark_bad(f);
    }
    return dst;
}

// Takes an index counted from 0, unlike the positions the find functions return. The name is read
// from the command text again, so the message shows the user's own spelling, followed by () if an
// argument was given.
int prs_opt_check_one(int i)
{
    prs_optlist& o = opts();
    if (i < 0 || i >= o.count)
        return 0;
    tok_posguard keep;
    tok_begin(o.start[i]);
    std::string msg = "option ";
    msg += tok_next(tok_delims_nominus);
    bool paren = is_tok(tok_next(tok_delims_nominus), "(");
    msg += paren ? "() " : " ";
    msg += (o.mark[i] & 2) ? "incorrectly specified" : "not allowed";
    err_print(msg.c_str());
    return 198;
}

// Call this after the last getter, since an option not yet asked for looks the same as an unknown
// one. It reports the first in the order typed and returns 198, or 0 when all were consumed.
int prs_opt_check()
{
    prs_optlist& o = opts();
    for (int i = 0; i < o.count; ++i)
        if (!(o.mark[i] & 1))
            return prs_opt_check_one(i);
    return 0;
}

// Clears both bits, so the same options can be asked for again from the start.
void prs_opt_unmark()
{
    prs_optlist& o = opts();
    for (int i = 0; i < o.count; ++i)
        o.mark[i] = 0;
}

int prs_check_irange(const char* name, int value, int low, int high)
{
    if (value >= low && value <= high)
        return 0;
    std::string msg = name;
    msg += " must be between " + std::to_string(low) + " and " + std::to_string(high);
    err_print(msg.c_str());
    return 198;
}

int prs_check_rrange(const char* name, double value, double low, double high)
{
    // Written as a test for being inside the range, so NaN ends up as an error. The bounds
    // themselves are allowed.
    if (value >= low && value <= high)
        return 0;
    char lo[64], hi[64];
    std::snprintf(lo, sizeof lo, "%5.3f", low);
    std::snprintf(hi, sizeof hi, "%5.3f", high);
    std::string msg = name;
    msg += " must be between ";
    msg += lo;
    msg += " and ";
    msg += hi;
    err_print(msg.c_str());
    return 198;
}

// Settles the weight type and returns 1 when the effective type ends up as prs_aweight, else 0.
// Call it before prs_opt_check, because it may consume the scale option.
int prs_wgt_default(int deftype, int min)
{
    // Untyped weights take the command's default type; a note says so.
    if (prs_cmd.by_state != 2 && prs_cmd.wgt_typeeff == 0) {
        prs_cmd.wgt_type = static_cast<unsigned char>(deftype);
        prs_cmd.wgt_typeeff = static_cast<unsigned char>(deftype);
        // The note appears only if a weight expression was given, and not for the old style, whose
        // type is decided below.
        if (prs_cmd.exp_given && !prs_cmd.wgt_oldstyle) {
            const char* word = deftype == prs_aweight   ? "analytic"
                               : deftype == prs_fweight ? "frequency"
                               : deftype == prs_iweight ? "importance"
                                                        : "sampling";
            out_classguard keep(OUT_TEXT);
            std::string note = std::string("(") + word + " weights assumed)";
            out_text(note);
            out_nl();
        }
    }
    if (prs_cmd.wgt_oldstyle) {
        // For old-style weights the type comes from scale or noscale, with scale as the default,
        // and replaces whatever was set above. In other cases the option is not asked for here and
        // so stays unconsumed.
        int scale = prs_opt_onoff("scale", min, 1);
        prs_cmd.wgt_typeeff = scale ? prs_aweight : prs_fweight;
        prs_cmd.wgt_type = prs_cmd.wgt_typeeff;
        return scale;
    }
    return prs_cmd.wgt_typeeff == prs_aweight;
}
