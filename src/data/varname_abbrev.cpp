// Variable names by pattern: lookup of a name that may carry "~"
// (prs_varname_find), the wildcard matcher of varlists (prs_wildmatch), and
// abbreviation of names for display in fixed-width columns.  A name
// longer than the column is shortened with "~" (any run of characters) so
// that, read back as a varlist element, it still names only this variable;
// when no such form fits, the name is cut and ends in "..".  Operated names
// (L2.gdp) keep their operator prefix and abbreviate only the variable part.
#include <cstring>
#include <string>

#include "data_private.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/core/lex.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

// Copies the text into the one shared buffer that prs_varname_abbrev and prs_abbrev_middle answer
// with, so a returned pointer holds its text only until the next abbreviation; callers that need
// it longer must copy it.
const char* set_result(const std::string& s)
{
    lex_copyn(ds_work.abbrev_buf, s.c_str(), sizeof ds_work.abbrev_buf);
    return ds_work.abbrev_buf;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Prints the message in the error class and returns rc.
int errtext_rc(const std::string& msg, int rc)
{
    err_print(msg);
    return rc;
}

}  // namespace

// True when at most one variable starts with the first p characters of name and ends with its last
// s. The named variable counts as a match itself, so the scan stops at the second. Either part may
// be 0, which drops that condition.
bool prs_abbrev_unique(const char* name, int p, int namelen, int s)
{
    int count = 0;
    for (int v = 1; v <= ds_nvar(); ++v) {
        const char* nm = var_name(v);
        int len = static_cast<int>(std::strlen(nm));
        // The two parts may touch but not overlap, just as "~" may stand for an empty run.
        if (len < p + s)
            continue;
        if (std::strncmp(nm, name, static_cast<std::size_t>(p)) != 0)
            continue;
        if (std::strncmp(nm + len - s, name + namelen - s, static_cast<std::size_t>(s)) != 0)
            continue;
        if (++count > 1)
            return false;
    }
    return true;
}

// Tries the form first character, "~", middle piece, "~", last character, which fills width
// exactly: 1 + 1 + (width - 4) + 1 + 1. Needs width of at least 5. On success the text is already
// in the shared buffer; on failure the buffer is untouched.
bool prs_abbrev_middle(const char* name, int width, int namelen)
{
    // m becomes the longest prefix shared with another variable, so the middle piece starts at the
    // first character that tells name from its closest neighbour.
    int m = 0;
    for (int v = 1; v <= ds_nvar(); ++v) {
        const char* nm = var_name(v);
        if (std::strcmp(nm, name) == 0)
            continue;
        int k = 0;
        while (k < namelen && nm[k] != '\0' && nm[k] == name[k])
            ++k;
        if (k > m)
            m = k;
    }
    // Both "~" must hide at least one character. With namelen 12, width 8 and m 5, 6 > 4 holds and
    // the piece covers indexes 5 to 8, leaving 9 and 10 hidden before the last.
    if (m < 2 || namelen - m - 1 <= width - 4)
        return false;
    std::string cand;
    cand += name[0];
    cand += '~';
    cand.append(name + m, static_cast<std::size_t>(width - 4));
    cand += '~';
    cand += name[namelen - 1];
    std::string pat = cand;
    for (char& ch : pat)
        if (ch == '~')
            ch = '*';
    for (int v = 1; v <= ds_nvar(); ++v) {
        const char* nm = var_name(v);
        std::size_t len = std::strlen(nm);
        // The empty-name test also keeps nm[len - 1] below within bounds.
        if (std::strcmp(nm, name) == 0 || len == 0)
            continue;
        if (nm[0] != name[0] || nm[len - 1] != name[namelen - 1])
            continue;
        if (prs_wildmatch(pat.data(), pat.size(), nm, len))
            return false;
    }
    set_result(cand);
    return true;
}

// Forms are tried from most to least preferred, and the first unique one wins. The width is held
// to 5 to 32, so the result can be wider than a smaller request.
const char* prs_varname_abbrev(const char* name, int width)
{
    if (width < 5)
        width = 5;
    if (width > 32)
        width = 32;
    std::string nm(name, strnlen(name, 32));
    const int len = static_cast<int>(nm.size());
    if (len <= width)
        return set_result(nm);
    const char* s = nm.c_str();

    // A trailing number: the digits ending at the second-to-last character
    // and the last character.
    if (is_digit(s[len - 2])) {
        int b = len - 2;
        while (b > 1 && is_digit(s[b - 1]))
            --b;
        int n = len - b;
        int k = width - 1 - n;
        if (k > 0 && prs_abbrev_unique(s, k, len, n))
            return set_result(nm.substr(0, static_cast<std::size_t>(k)) + "~" + nm.substr(static_cast<std::size_t>(b)));
    }
    // Starts with the longest prefix and trades one prefix character for one suffix character per
    // round, until a single leading character is left.
    for (int sfx = 1; sfx <= width - 2; ++sfx) {
        int k = width - 1 - sfx;
        if (prs_abbrev_unique(s, k, len, sfx))
            return set_result(nm.substr(0, static_cast<std::size_t>(k)) + "~" +
                              nm.substr(static_cast<std::size_t>(len - sfx)));
    }
    if (prs_abbrev_middle(s, width, len))
        return ds_work.abbrev_buf;
    if (prs_abbrev_unique(s, width - 1, len, 0))
        return set_result(nm.substr(0, static_cast<std::size_t>(width - 1)) + "~");
    if (prs_abbrev_unique(s, 0, len, width - 1)) {
        std::string t = "~";
        t += nm.substr(static_cast<std::size_t>(len - (width - 1)));
        return set_result(t);
    }
    // This last form is for display only; it contains no "~" and may look the same for several
    // variables.
    return set_result(nm.substr(0, static_cast<std::size_t>(width - 2)) + "..");
}

const char* prs_tsvar_abbrev(const char* name, int width)
{
    std::string full = name;
    std::string result;
    if (!full.empty() && full[0] == '.') {
        result = prs_varname_abbrev(full.c_str() + 1, width);
    } else {
        std::size_t dot = full.find('.');
        if (dot == std::string::npos) {
            result = prs_varname_abbrev(full.c_str(), width);
        } else {
            std::string ops = full.substr(0, dot);
            std::string var = full.substr(dot + 1);
            // The operators are parsed with the quiet flag set, then the flag is put back; if
            // parsing fails, the raw operator text is used, cut to 19 characters when it has 20 or
            // more.
            prs_tsop rec;
            bool saved = prs_tsop_quiet;
            prs_tsop_quiet = true;
            int rc = prs_tsop_parse(rec, ops.c_str());
            prs_tsop_quiet = saved;
            std::string optext;
            if (rc == 0)
                optext = prs_tsop_text(&rec, false);
            else
                optext = ops.size() >= 20 ? ops.substr(0, 18) + "." : ops;
            int t = static_cast<int>(optext.size());
            int r = width - t - 1;
            // The variable part needs 5 columns, the least prs_varname_abbrev works with. The
            // total is therefore raised to at least 8, even if the caller asked for less.
            if (r < 5) {
                if (width < 8)
                    width = 8;
                r = width - t - 1;
                if (r < 5 && static_cast<int>(var.size()) > r) {
                    int keep = width - 7;
                    if (keep < 0)
                        keep = 0;
                    // The cut operator text is width - 6 long, which leaves r at exactly 5. At
                    // width 10, six operator characters become three plus ".", then the separator
                    // and five for the variable.
                    optext = optext.substr(0, static_cast<std::size_t>(keep)) + ".";
                    r = width - static_cast<int>(optext.size()) - 1;
                }
            }
            result = optext + "." + prs_varname_abbrev(var.c_str(), r);
        }
    }
    lex_copyn(ds_work.tsabbrev_buf, result.c_str(), sizeof ds_work.tsabbrev_buf);
    return ds_work.tsabbrev_buf;
}

// Returns the variable's number, counted from 1, or for a "~" name -111 after printing a message,
// whether nothing or more than one variable matched.
int prs_varname_find(const char* name)
{
    if (!std::strchr(name, '~'))
        return varname_lookup(name, 1, !settings.varabbrev);
    if (std::strlen(name) > LEX_NAMELEN)
        return -errtext_rc(std::string("variable ") + name + " not found", 111);
    std::string pat = name;
    for (char& ch : pat)
        if (ch == '~')
            ch = '*';
    int found = 0;
    for (int v = 1; v <= ds_nvar(); ++v) {
        const char* nm = var_name(v);
        if (!prs_wildmatch(pat.data(), pat.size(), nm, std::strlen(nm)))
            continue;
        // The scan goes on after the first match, because only a second one reveals the ambiguity.
        if (found)
            return -errtext_rc(std::string(name) + " ambiguous abbreviation", 111);
        found = v;
    }
    if (!found)
        return -errtext_rc(std::string("variable ") + name + " not found", 111);
    return found;
}

bool prs_wildmatch(const char* pat, std::size_t plen, const char* name, std::size_t nlen)
{
    // No pattern matches the name "(e)", not even a lone "*".
    if (nlen == 3 && std::strncmp(name, "(e)", 3) == 0)
        return false;
    // Iterative glob match with one backtracking point for the last "*".
    std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < nlen) {
        if (p < plen && (pat[p] == '?' || (pat[p] != '*' && pat[p] == name[n]))) {
            ++p;
            ++n;
        } else if (p < plen && pat[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            // On a mismatch the last "*" takes one more character and matching resumes after it.
            // For "a*bc" against "abbc", the first "b" fails at "c", so mark moves from 1 to 2 and
            // the rest matches.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over match an empty run; anything else left in the pattern means no match.
    while (p < plen && pat[p] == '*')
        ++p;
    return p == plen;
}
