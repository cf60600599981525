// Number lists: 1 2 3, 1/5, 0(10)100, 5 10 to 30.  Two parsers (integers and
// doubles) share one reader; prs_numlist_result returns the expanded list in
// r(numlist) for the `numlist` command.  The older integer range list
// (1-5 7) serves a few built-in commands.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/lang/argparse.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/nfmt.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

bool is_tok(const char* t, const char* s) { return std::strcmp(t, s) == 0; }

std::string trim_blanks(const std::string& s)
{
    // A text of nothing but blanks has to be caught before the substr call, which would throw when
    // given npos as its start.
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// What one caller asks of a list, handed unchanged to each helper below. The two bounds count only
// when the matching NUMLIST_ bits are set in flags, so leaving them at zero limits nothing.
struct list_spec {
    bool ints = false;  // the integer parser: flags 64..512 unused
    int mincount = 0, maxcount = 0, flags = 0;
    double lower = 0, upper = 0;
    const char* endchars = "";
};

// Looks for the end characters anywhere in the token, not just at its start. A null or empty set
// never ends a list.
bool has_endchar(const char* t, const char* endchars)
{
    return endchars && *endchars && std::strpbrk(t, endchars) != nullptr;
}

// Reads one number token: 0 and the value, or a negative code.
int read_number(const list_spec& s, const char* t, double* v, bool allow_missing)
{
    // The codes tell the failures apart: -121 for text that is no number or a missing value that
    // cannot stand here, -127 for a missing value in a list without NUMLIST_MISSINGOK, -126 for an
    // integer list given a fraction or too large a value. parse_list passes these on for the first
    // number of an item but turns them all into -121 for steps and range ends.
    if (lex_atod(t, v, true) != 0)
        return -121;
    if (ds_ismissing(*v)) {
        if (s.ints)
            return -121;
        if (!allow_missing)
            return -121;
        if (!(s.flags & NUMLIST_MISSINGOK))
            return -127;
        return 0;
    }
    // The bound is the same on both sides, so -2147483648 is refused too. What passes fits an int,
    // which prs_numlist_int relies on when it casts.
    if (s.ints && (*v != std::floor(*v) || std::fabs(*v) > 2147483647.0))
        return -126;
    return 0;
}

bool out_of_range(const list_spec& s, double v)
{
    // Missing values are exempt from the bounds; whether they may appear at all was settled in
    // read_number.
    if (ds_ismissing(v))
        return false;
    if ((s.flags & NUMLIST_LOWER) && v < s.lower)
        return true;
    if ((s.flags & NUMLIST_UPPER) && v > s.upper)
        return true;
    if (!s.ints) {
        if ((s.flags & NUMLIST_LOWER_STRICT) && v <= s.lower)
            return true;
        if ((s.flags & NUMLIST_UPPER_STRICT) && v >= s.upper)
            return true;
    }
    return false;
}

// Adds one element, checking the room first, so the list never grows past maxcount and a sequence
// with a tiny step ends in -123 instead of running on. The whole-number test for NUMLIST_INTEGER
// sits here because the steps of a real sequence can produce fractions from whole ends.
int push(const list_spec& s, std::vector<double>& out, double v)
{
    if (static_cast<int>(out.size()) >= s.maxcount)
        return -123;
    if (!s.ints && (s.flags & NUMLIST_INTEGER) && !ds_ismissing(v) && v != std::floor(v))
        return -126;
    out.push_back(v);
    return 0;
}

// Appends the elements from start toward end by |step| (the start itself
// included), stopping before passing the end.
int run_sequence(const list_spec& s, std::vector<double>& out, double start, double end, double step)
{
    // The sign the user gave the step is dropped and taken from the two ends, so 10(2)0 counts
    // down 10 8 6 4 2 0. The step must not be zero, as it divides just below; the callers check
    // that.
    step = std::fabs(step);
    if (end < start)
        step = -step;
    const double span = (end - start) / step;
    // Tells whether the end is itself an element, allowing for rounding. For 0(.1).3 the span
    // comes out a hair under 3 and still counts as whole, while 0(10)25 has a span of 2.5 and
    // stops at 20.
    const bool whole = math_reldif(span, std::nearbyint(span)) < 1e-14;
    double x = start;
    long k = 0;
    for (;;) {
        if (int rc = push(s, out, x))
            return rc;
        double next = x + step;
        ++k;
        // Repeated adding drifts, so a sum within rounding of a whole number is put back on it.
        // Otherwise the error would carry on into the later elements.
        const double nearest = std::nearbyint(next);
        if (math_reldif(next, nearest) < 1e-14) {
            next = nearest;
        } else if (whole && std::fabs(next - end) < std::fabs(step) / 2) {
            // Without this the last element could be lost: in 0(.1).3 the third sum is slightly
            // above .3 and would fail the test below. Being less than half a step from the end, it
            // is set to the end exactly.
            next = end;
        }
        if (step > 0 ? next > end : next < end)
            break;
        x = next;
    }
    return 0;
}

// Reads items from where the tokenizer stands until the text ends or a token holds an end
// character, and returns the count or a negative code. An item is a single number or a range whose
// first number has already been read, so the token after the number decides which. The ordering
// flags compare with the last element stored, which may come from a range.
int parse_list(const list_spec& s, std::vector<double>& out)
{
    const char* delims = tok_delims_nominus;
    for (;;) {
        const char* t = tok_next(delims);
        if (t[0] == '\0')
            break;
        if (has_endchar(t, s.endchars)) {
            // The end token goes back so that the caller can check it; opt_numlist reads its
            // closing parenthesis this way.
            tok_unget();
            break;
        }
        double a = 0;
        if (int rc = read_number(s, t, &a, true))
            return rc;
        const bool have_prev = !out.empty();
        const double prev = have_prev ? out.back() : 0;
        if (have_prev && !ds_ismissing(a)) {
            // Order is strict between items, so a repeated number fails with -124. Within a range
            // only the direction is checked, and equal ends pass as one element.
            if ((s.flags & NUMLIST_ASCENDING) && !(a > prev))
                return -124;
            if ((s.flags & NUMLIST_DESCENDING) && !(a < prev))
                return -124;
        }
        // Both ends of a range are tested against the bounds and the elements lie between them, so
        // run_sequence needs no test of its own.
        if (out_of_range(s, a))
            return -125;

        t = tok_next(delims);
        const bool bracket = is_tok(t, "(") || is_tok(t, "[");
        const bool unit = is_tok(t, "/");
        const bool cont = is_tok(t, ":") || is_tok(t, "to");
        if ((bracket || unit || cont) && ds_ismissing(a))
            return -121;
        if (bracket) {
            // The closing bracket must be of the same kind as the opening one: 0(10)100 and
            // 0[10]100 are read, 0(10]100 is not.
            const char closer = t[0] == '(' ? ')' : ']';
            double d = 0;
            if (read_number(s, tok_next(delims), &d, false))
                return -121;
            const char* c = tok_next(delims);
            if (c[0] != closer || c[1] != '\0')
                return -121;
            double b = 0;
            if (read_number(s, tok_next(delims), &b, false))
                return -121;
            if (out_of_range(s, b))
                return -125;
            if ((s.flags & NUMLIST_ASCENDING) && b < a)
                return -124;
            if ((s.flags & NUMLIST_DESCENDING) && b > a)
                return -124;
            if (d == 0)
                return -121;
            if (int rc = run_sequence(s, out, a, b, d))
                return rc;
        } else if (unit) {
            double b = 0;
            if (read_number(s, tok_next(delims), &b, false))
                return -121;
            if (out_of_range(s, b))
                return -125;
            if ((s.flags & NUMLIST_ASCENDING) && b < a)
                return -124;
            if ((s.flags & NUMLIST_DESCENDING) && b > a)
                return -124;
            if (int rc = run_sequence(s, out, a, b, 1))
                return rc;
        } else if (cont) {
            double b = 0;
            if (read_number(s, tok_next(delims), &b, false))
                return -121;
            if (out_of_range(s, b))
                return -125;
            if ((s.flags & NUMLIST_ASCENDING) && b < a)
                return -124;
            if ((s.flags & NUMLIST_DESCENDING) && b > a)
                return -124;
            // This form takes its step from the element before a, so there must be one. In 5 10 to
            // 30, 5 is already stored, a is 10 and the step is 5; the sequence starts at 10 and
            // adds 10 15 20 25 30.
            if (!have_prev || ds_ismissing(prev) || a == b)
                return -121;
            const double step = a - prev;
            // The step has to lead toward the end: 5 10 to 1 is refused, since 5 to 10 goes up and
            // 10 to 1 goes down.
            if (step == 0 || (step > 0) != (b > a))
                return -121;
            if (int rc = run_sequence(s, out, a, b, step))
                return rc;
        } else {
            // The token belongs to the next item, so it is put back, unless the text has ended.
            if (t[0] != '\0')
                tok_unget();
            if (int rc = push(s, out, a))
                return rc;
        }
        // One comma may follow an item, also the last one; anything else is left for the next
        // round.
        const char* after = tok_next(delims);
        if (!is_tok(after, ",")) {
            if (after[0] != '\0')
                tok_unget();
        }
    }
    const int n = static_cast<int>(out.size());
    if (n < s.mincount)
        return -122;
    if (n > s.maxcount)
        return -123;
    // Sorting waits until the end because the order checks and the step of a `to` range need the
    // elements in the order typed.
    if (s.flags & NUMLIST_SORT)
        std::sort(out.begin(), out.end());
    return n;
}

}  // namespace

// Returns the count or a negative code. The list is built in a vector first, so out is untouched
// on failure; on success it needs room for up to maxcount values.
int prs_numlist_int(int* out, int mincount, int maxcount, int flags, int lower, int upper, const char* endchars)
{
    list_spec s;
    s.ints = true;
    s.mincount = mincount;
    s.maxcount = maxcount;
    s.flags = flags & (NUMLIST_ASCENDING | NUMLIST_DESCENDING | NUMLIST_LOWER | NUMLIST_UPPER | NUMLIST_SORT);
    s.lower = lower;
    s.upper = upper;
    s.endchars = endchars ? endchars : "";
    std::vector<double> v;
    const int n = parse_list(s, v);
    if (n < 0)
        return n;
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<int>(v[static_cast<std::size_t>(i)]);
    return n;
}

int prs_numlist_int_at(const char* text, int* out, int mincount, int maxcount, int flags, int lower, int upper,
                       const char* endchars)
{
    // The guard comes before tok_begin, which turns the tokenizer to another text while the caller
    // may be in the middle of its own.
    tok_stateguard keep;
    tok_begin(text);
    return prs_numlist_int(out, mincount, maxcount, flags, lower, upper, endchars);
}

int prs_numlist_real(double* out, int mincount, int maxcount, int flags, double lower, double upper,
                     const char* endchars)
{
    list_spec s;
    s.mincount = mincount;
    s.maxcount = maxcount;
    s.flags = flags;
    s.lower = lower;
    s.upper = upper;
    s.endchars = endchars ? endchars : "";
    std::vector<double> v;
    const int n = parse_list(s, v);
    if (n < 0)
        return n;
    std::copy(v.begin(), v.end(), out);
    return n;
}

int prs_numlist_real_at(const char* text, double* out, int mincount, int maxcount, int flags, double lower,
                        double upper, const char* endchars)
{
    tok_stateguard keep;
    tok_begin(text);
    return prs_numlist_real(out, mincount, maxcount, flags, lower, upper, endchars);
}

// Unlike the parsers, this returns 0 or a positive return code, hence the change of sign. An empty
// list, possible when mincount is 0, drops the macro named by macname, because mac_set removes a
// macro given no text.
int prs_numlist_result(const char* text, const char* macname, int mincount, int maxcount, int flags, double lower,
                       double upper)
{
    if (maxcount < 0)
        maxcount = 0;
    // The extra element keeps the vector from being empty when maxcount is 0.
    std::vector<double> vals(static_cast<std::size_t>(maxcount) + 1);
    const int n = prs_numlist_real_at(text, vals.data(), mincount, maxcount, flags, lower, upper, "");
    if (n < 0)
        return -n;
    std::string result;
    {
        nfmt_periodguard period;
        for (int i = 0; i < n; ++i) {
            char buf[64];
            nfmt_formatton("%15.0g", vals[static_cast<std::size_t>(i)], buf, sizeof buf);
            if (!result.empty())
                result += ' ';
            result += trim_blanks(buf);
        }
    }
    if (result.size() >= mac_macrolen())
        return 121;
    if (macname && *macname)
        return mac_set(macname, result.c_str());
    return res_r_macro("numlist", result.c_str());
}

// Fills out with values from 1 to 2000, for which the caller provides room for 2000 ints. A text
// without a dash goes to the number list parser; one dash anywhere sends the whole text to the
// reader below, which knows just single integers and a-b ranges. On failure count stays 0, though
// out may be partly filled.
int prs_intlist(const char* text, int* count, int* out)
{
    *count = 0;
    if (!std::strchr(text, '-')) {
        const int n = prs_numlist_int_at(text, out, 0, 2000, NUMLIST_LOWER | NUMLIST_UPPER, 1, 2000, "");
        if (n < 0)
            return err_msg(-n);
        *count = n;
        return 0;
    }
    int n = 0;
    // The sign test matters for input such as 1--5, where the part after the first dash is -5.
    auto read_int = [](const std::string& w, int* v) {
        return lex_isint(w.c_str()) == 0 && w[0] != '-' && w[0] != '+' && lex_atoi(w.c_str(), v) == 0 && *v >= 1 &&
               *v <= 2000;
    };
    std::string s = text;
    std::replace(s.begin(), s.end(), ',', ' ');
    std::size_t p = 0;
    while (p < s.size()) {
        while (p < s.size() && s[p] == ' ')
            ++p;
        if (p >= s.size())
            break;
        // Items are cut at blanks before dashes are looked for, so 1 - 5 is three items and not a
        // range.
        std::size_t e = s.find(' ', p);
        if (e == std::string::npos)
            e = s.size();
        const std::string item = s.substr(p, e - p);
        p = e;
        const std::size_t dash = item.find('-');
        int a = 0, b = 0;
        if (dash == std::string::npos) {
            if (!read_int(item, &a))
                return err_msg(198);
            b = a;
        } else {
            if (!read_int(item.substr(0, dash), &a) || !read_int(item.substr(dash + 1), &b) || b < a)
                return err_msg(198);
        }
        // Ranges are written out in place and repeats are kept: 1-3 2 gives 1 2 3 2. The count
        // test protects out, as in 1-2000 1, whose last value would be number 2001.
        for (int v = a; v <= b; ++v) {
            if (n >= 2000)
                return err_msg(198);
            out[n++] = v;
        }
    }
    *count = n;
    return 0;
}
