// The version command (the setting and the prefix with a colon), the trace
// lines and level separators of `set trace`, and the program profiler's
// charging routine.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "interp_private.h"
#include "zanto/core/class_hooks.h"
#include "zanto/data/dataset.h"
#include "zanto/core/dates.h"
#include "zanto/expr/expr.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

// Versions are held as integers a hundred times the displayed number, so 820 is version 8.2. This
// is the highest version that cmd_version accepts.
constexpr int VERSION_MAX = 820;
// Release date of this executable, compared with born().
constexpr const char* RELEASE_DATE = "10 Jan 2005";

// With a nonzero v the paragraph names that version; 0 leaves the number out and reads "A free
// update is available".
void update_paragraph(int v)
{
    std::string t = "{p 5 5 2}\nA free update";
    if (v) {
        char buf[16];
        t += " to version\n";
        t += version_text(v, buf);
    }
    t += " is available; type {zanto update} and follow\nthe instructions, or visit\n";
    t += "{browse \"https://www.zanto.org/updates\":https://www.zanto.org/updates}.\n";
    t += "Users without an Internet connection may request the update on other media.\n";
    t += "{p_end}\n";
    out_qtx(t);
}

// Elapsed date of a "day month year" text (the month as a number or a
// name of at least three letters; blanks, commas, slashes and hyphens
// separate), or a missing value when it is not a valid date.
double read_date(const std::string& text)
{
    static const char* const months[] = {"january", "february", "march",     "april",   "may",      "june",
                                         "july",    "august",   "september", "october", "november", "december"};
    std::string parts[3];
    int n = 0;
    std::string cur;
    // Stores the word gathered so far and counts it. A fourth word is counted but not stored,
    // which keeps the array in bounds and still lets the check for exactly three parts fail. An
    // empty word is ignored, so repeated separators such as ", " do no harm.
    auto flush = [&]() {
        if (!cur.empty()) {
            if (n < 3)
                parts[n] = cur;
            ++n;
            cur.clear();
        }
    };
    for (char c : text) {
        // A word ends at a separator and also wherever digits meet non-digits, so "10jan2005"
        // splits into 10, jan and 2005 just as "10 Jan 2005" does.
        if (c == ' ' || c == ',' || c == '/' || c == '-' || c == '.')
            flush();
        else if (!cur.empty() && (std::isdigit(static_cast<unsigned char>(c)) != 0) !=
                                     (std::isdigit(static_cast<unsigned char>(cur.back())) != 0))
            flush(), cur += c;
        else
            cur += c;
    }
    flush();
    if (n != 3)
        return DS_MISSING;
    // Accepts one to four digits and nothing else. The length limit also keeps x from overflowing,
    // and *v is written only on success.
    auto number = [](const std::string& s, int* v) {
        if (s.empty() || s.size() > 4)
            return false;
        int x = 0;
        for (char c : s) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
            x = 10 * x + (c - '0');
        }
        *v = x;
        return true;
    };
    int day = 0, month = 0, year = 0;
    if (!number(parts[0], &day) || !number(parts[2], &year))
        return DS_MISSING;
    if (!number(parts[1], &month)) {
        std::string m;
        for (char c : parts[1])
            m += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Month 0 stands for "no match" and is left for date_valid to reject.
        month = 0;
        // Three letters are enough to tell the twelve names apart (jun from jul, mar from may), so
        // at most one entry matches. Longer words must agree in full: "sept" matches, "septem1"
        // does not.
        if (m.size() >= 3)
            for (int i = 0; i < 12; ++i)
                if (std::strncmp(months[i], m.c_str(), m.size()) == 0)
                    month = i + 1;
    }
    // The two date helpers take their arguments in different orders: month, year, day here, but
    // day, month, year in date_daynum.
    if (!date_valid(month, year, day))
        return DS_MISSING;
    return date_daynum(day, month, year);
}

// Runs the rest of the line (after ":") under the version and missing flag,
// restoring both afterwards whatever happens.
int version_run(int v, bool missing, const char* rest)
{
    interp_state_t& st = interp_state;
    // Saving on the stack lets prefixes nest: in "version 7: version 6: cmd" each level puts back
    // what it found.
    const int saved_v = st.version;
    const bool saved_m = st.version_missing;
    st.version = v;
    st.version_missing = missing;
    // The tokenizer is pointed at the text after the colon and the command word taken from it
    // before dispatch, so the command runs as if it stood alone on the line. Its return code is
    // passed back unchanged.
    tok_begin(rest);
    prog_take_cmdword();
    const int rc = prog_dispatch();
    st.version = saved_v;
    st.version_missing = saved_m;
    return rc;
}

}  // namespace

// Writes v as text into buf, which must hold at least 16 bytes, and returns buf so the call can
// sit inside an expression. Whole versions get an explicit ".0" (800 gives "8.0"); others go
// through the number formatter, whose padding blanks are dropped (815 gives "8.15").
char* version_text(int v, char* buf)
{
    if (v % 100 != 0) {
        std::string s;
        nfmt_formatto("%11.0g", v / 100.0, s);
        std::string t;
        for (char c : s)
            if (c != ' ')
                t += c;
        std::snprintf(buf, 16, "%s", t.c_str());
    } else {
        std::snprintf(buf, 16, "%d.0", v / 100);
    }
    return buf;
}

void version_show(int v)
{
    char buf[16];
    out_text(version_text(v, buf));
}

int version_toohigh(int v)
{
    {
        // Two buffers are needed because both texts are used in one expression and version_text
        // returns the buffer it was given.
        char cur[16], req[16];
        out_errline(std::string("this is version ") + version_text(VERSION_MAX, cur) +
                        " of Zanto; it cannot run version " + version_text(v, req) + " programs\n",
                    0);
    }
    out_classguard guard;
    out_applyclass(OUT_ERROR);
    // A version from 8.0 up to but not including 9.0 is offered as a free update; anything else
    // gets the purchase notice.
    if (v >= 800 && v < 900) {
        update_paragraph(v);
    } else {
        out_qtx("{p 5 5 2}\nYou can purchase the latest version of Zanto by visiting\n"
                "{browse \"https://www.zanto.org\":https://www.zanto.org}.\n{p_end}\n");
    }
    return 9;
}

int cmd_version(int)
{
    interp_state_t& st = interp_state;
    const char* line_rest = tok_rest();
    // In skipped code the number and options are not checked. A command after a colon is still
    // dispatched, under the current settings, so that the dispatcher sees it; without a colon
    // there is nothing to do.
    if (st.flow_skipping) {
        if (const char* colon = std::strchr(line_rest, ':'))
            return version_run(st.version, st.version_missing, colon + 1);
        return 0;
    }
    const char* p = line_rest;
    while (*p == ' ')
        ++p;
    if (!*p) {
        res_r_clear();
        res_store.oldres[1] = st.version / 100.0;
        out_classguard guard;
        out_textin(OUT_TEXT2, "version ");
        version_show(st.version);
        // The note is limited to versions below 8.0 because from 8.0 on the flag is what a plain
        // version setting turns on anyway.
        if (st.version < 800 && st.version_missing)
            out_text(" (with modern treatment of missing values)");
        out_nl();
        return 0;
    }
    // One digit, optionally "." and at most two digits.
    const char* q = p;
    while (*q && !std::strchr(" ,:", *q))
        ++q;
    const std::string num(p, q);
    int v = 0;
    {
        const std::size_t n = num.size();
        // The forms accepted are "8", "8.", "8.2" and "8.15". They become 800, 800, 820 and 815:
        // the first decimal counts tens and the second counts units.
        const bool ok = n >= 1 && num[0] >= '0' && num[0] <= '9' &&
                        (n == 1 || (num[1] == '.' && n <= 4 && (n < 3 || (num[2] >= '0' && num[2] <= '9')) &&
                                    (n < 4 || (num[3] >= '0' && num[3] <= '9'))));
        if (!ok)
            return err_msg(RC_SYNTAX);
        v = (num[0] - '0') * 100;
        if (n >= 3)
            v += (num[2] - '0') * 10;
        if (n >= 4)
            v += num[3] - '0';
    }
    if (v < 100 || v > VERSION_MAX)
        return version_toohigh(v);
    while (*q == ' ')
        ++q;
    // Without a colon the setting stays in force after the command returns, unlike the prefix
    // form, which goes through version_run.
    if (!*q) {
        st.version = v;
        st.version_missing = v >= 800;
        return 0;
    }
    if (*q == ':')
        return version_run(v, v >= 800, q + 1);
    if (*q != ',')
        return err_msg(RC_SYNTAX);
    // Options up to a ":".
    const char* colon = std::strchr(q, ':');
    std::string opts = colon ? std::string(q + 1, colon) : std::string(q + 1);
    bool missing = v >= 800;
    std::string born;
    bool have_born = false;
    std::size_t i = 0;
    while (i < opts.size()) {
        while (i < opts.size() && opts[i] == ' ')
            ++i;
        if (i >= opts.size())
            break;
        std::size_t j = i;
        while (j < opts.size() && opts[j] != ' ' && opts[j] != '(')
            ++j;
        const std::string word = opts.substr(i, j - i);
        if (j < opts.size() && opts[j] == '(') {
            const std::size_t close = opts.find(')', j);
            if (close == std::string::npos || !prs_isabbrev(word.c_str(), "born", 4))
                return err_msg(RC_SYNTAX);
            born = opts.substr(j + 1, close - j - 1);
            have_born = true;
            i = close + 1;
        } else if (prs_isabbrev(word.c_str(), "missing", 3)) {
            // Keeps the missing flag now in force instead of the one that would follow from the
            // version number.
            missing = st.version_missing;
            i = j;
        } else {
            return err_msg(RC_SYNTAX);
        }
    }
    if (have_born) {
        if (born.size() > 80)
            return err_msg(RC_SYNTAX);
        const double d = read_date(born);
        // Missing values start at DS_MISSING, above the ordinary numbers, so this one comparison
        // catches a failed read_date.
        if (d >= DS_MISSING)
            return out_errline("\"" + born + "\" invalid date\n", RC_SYNTAX);
        // The test is strict: born(10 Jan 2005) passes and born(11 Jan 2005) stops with code 9.
        if (d > read_date(RELEASE_DATE)) {
            out_errline("you must update the Zanto executable to run this program\n", 0);
            out_classguard guard;
            out_applyclass(OUT_ERROR);
            update_paragraph(0);
            return 9;
        }
    }
    if (colon)
        return version_run(v, missing, colon + 1);
    // The state is changed only here, after the options have been checked, so a rejected line
    // leaves the old version in force.
    st.version = v;
    st.version_missing = missing;
    return 0;
}

// ---- trace -------------------------------------------------------------------------------

namespace {

// Both limits are inclusive.
bool in_trace_range(int depth) { return settings.trace_base <= depth && depth <= settings.trace_limit; }

bool word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// Prints the current line at its program depth. The mark before the text is "-" for the line as
// written, "=" for its expanded form and a blank while code is being skipped.
void trace_line(int expanded)
{
    interp_state_t& st = interp_state;
    if (!settings.trace || !settings.tracecode || !in_trace_range(st.depth))
        return;
    out_classguard guard(OUT_TEXT);
    out_quiet = 1;
    std::string t;
    if (settings.tracenumber) {
        char n[16];
        // Three blanks match the width of a number such as "03 ", so an expanded line stays
        // aligned under its source line.
        if (expanded)
            std::snprintf(n, sizeof n, "   ");
        else
            std::snprintf(n, sizeof n, "%02d ", st.depth);
        t += n;
    }
    // Depth 1 gets no indent and depth 3 gets four blanks. The depth test keeps a negative count
    // from turning into a huge size_t.
    if (settings.traceindent && st.depth > 0)
        t.append(static_cast<std::size_t>(2 * st.depth - 2), ' ');
    t += st.flow_skipping ? ' ' : (expanded ? '=' : '-');
    const char* line = st.line;
    while (*line == ' ')
        ++line;
    const std::string& pat = settings.tracehilite;
    // An empty pattern must not reach the search loop below, which moves forward by the pattern's
    // length and would never end.
    if (pat.empty()) {
        out_text(t);
        out_text(line);
    } else {
        out_text(t);
        const std::string s = line;
        std::size_t at = 0;
        std::string plain;
        while (at < s.size()) {
            const std::size_t f = s.find(pat, at);
            if (f == std::string::npos) {
                plain += s.substr(at);
                break;
            }
            plain += s.substr(at, f - at);
            // In word mode both neighbours must be non-word characters or the ends of the line.
            // With pattern "x", the text "x1 x" has only its last character highlighted.
            const bool hit =
                !settings.tracehilite_word ||
                ((f == 0 || !word_char(s[f - 1])) && (f + pat.size() >= s.size() || !word_char(s[f + pat.size()])));
            if (hit) {
                out_text(plain);
                plain.clear();
                out_qtx("{cmd:" + pat + "}");
            } else {
                // A rejected match joins the pending plain text, and the search resumes after it.
                plain += pat;
            }
            at = f + pat.size();
        }
        out_text(plain);
    }
    out_nl();
    out_flush();
}

// Builds "owner.name", or the name alone when there is no owner; an empty name gives "READING".
// Text longer than the buffer is cut off.
char* trace_fullname(char* buf, std::size_t size, const char* owner, const char* name)
{
    if (!name || !*name)
        std::snprintf(buf, size, "READING");
    else if (owner && *owner)
        std::snprintf(buf, size, "%s.%s", owner, name);
    else
        std::snprintf(buf, size, "%s", name);
    return buf;
}

void trace_sep(int end, const char* owner, const char* name)
{
    interp_state_t& st = interp_state;
    // Called before a level is entered and after it was left: the level's
    // own depth is the current depth + 1.
    if (!settings.trace || !settings.tracecode || !settings.tracesep || !name || !*name ||
        !in_trace_range(st.depth + 1))
        return;
    char full[80];
    std::string text = end ? " end " : " begin ";
    text += trace_fullname(full, sizeof full, owner, name);
    text += " ";
    int indent = 0;
    // Uses the outer depth, which equals the 2 * depth - 2 that trace_line applies inside the
    // level, so the separator lines up with the lines it encloses.
    if (settings.traceindent)
        indent += 2 * st.depth;
    if (settings.tracenumber)
        indent += 3;
    // The first rule takes what the text and indent leave, less 3 columns for the closing rule.
    // With a line size of 80, text " begin a.b " (11 characters) and indent 5, n is 61. Narrow
    // lines still get a rule of 3.
    int n = settings.linesize - static_cast<int>(text.size()) - indent - 3;
    if (n <= 0)
        n = 3;
    out_classguard guard;
    out_quiet = 1;
    out_applyclass(OUT_TEXT);
    out_spaces(indent);
    char rule[32];
    std::snprintf(rule, sizeof rule, "{hline %d}", n);
    out_qtx(rule);
    out_text(text);
    out_qtx("{hline}\n");
    out_flush();
}

// The profiler charges a program's time to the class object __profile that
// a profiling program creates (the class system keeps the figures).
int prof_charge(const char* owner, const char* name, double secs, int count)
{
    // Time is not charged without both an owner and a name, nor to the profiler's own programs.
    // These cases return 0, as does a missing hook; otherwise the hook's result is returned.
    if (!owner || !*owner || !name || !*name || std::strcmp(owner, "profiler") == 0)
        return 0;
    if (!cls_hooks.profcharge)
        return 0;
    return cls_hooks.profcharge(owner, name, secs, count);
}
