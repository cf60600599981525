// Calendar arithmetic on elapsed dates and the date display formats.
//
// Elapsed dates count days from 01jan1960 (day 0) in the proleptic Gregorian
// calendar; periodic dates count weeks, months, quarters and half-years from
// the first period of 1960.  The integer core follows the conversion of
// Fliegel and Van Flandern to and from the Julian day number, shifted so that
// 01jan1960 is 0.  Arithmetic is done in 64 bits so that out-of-range inputs
// can be recognised without overflow; within the range the results are those
// of the 32-bit truncating arithmetic.
#include "zanto/core/dates.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "zanto/core/nfmt.h"
#include "zanto/output/print.h"

namespace {

// This is 2 to the power 1023, far above the bound in to_int, so a missing argument fails every
// conversion and comes out as missing again.
constexpr double MISSING = 0x1p1023;  // "."

// Indexed by month - 1. The short names are cut from the first three letters, and the lower-case
// forms rely on each name starting with a capital.
constexpr const char* month_names[12] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};

// A century year is a leap year only when 400 divides it: 2000 is one, 1900 is not.
bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must already be 1 to 12, as it indexes the table without a check.
int month_length(std::int64_t m, std::int64_t y)
{
    static constexpr int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && is_leap(y))
        return 29;
    return len[m - 1];
}

bool valid64(std::int64_t m, std::int64_t y, std::int64_t d)
{
    // The month is tested first because month_length must not be called with one outside the
    // table.
    if (m < 1 || m > 12 || y < 100 || y > 9999 || d < 1)
        return false;
    return d <= month_length(m, y);
}

// Floor division and its non-negative remainder.
std::int64_t floordiv(std::int64_t a, std::int64_t b)
{
    // C++ division truncates toward zero, so the quotient is lowered by one when the signs differ
    // and there is a remainder: -1 / 12 gives 0 and becomes -1. Periods before 1960 depend on
    // this.
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
// For a positive b the result lies in 0 to b - 1, so month -1 gives 11, which is December of the
// year before.
std::int64_t floormod(std::int64_t a, std::int64_t b) { return a - floordiv(a, b) * b; }

// A double handed to the calendar: below "." and within the 32-bit range, then
// truncated toward zero.  False otherwise (missing values and NaN included).
bool to_int(double x, std::int64_t* out)
{
    // Written as a negated "in range" test so that NaN, which fails every comparison, is refused
    // too. The range check must come before the cast, which is undefined for a double that does
    // not fit.
    if (!(x >= -2147483648.0 && x <= 2147483647.0))
        return false;
    *out = static_cast<std::int64_t>(std::trunc(x));
    return true;
}

// Takes day, month, year in that order, unlike valid64. An impossible date such as 30 February
// gives DATE_INVALID instead of rolling over into March.
std::int64_t daynum64(std::int64_t d, std::int64_t m, std::int64_t y)
{
    if (!valid64(m, y, d))
        return DATE_INVALID;
    // k is -1 for January and February and 0 otherwise, which counts those months at the end of
    // the previous year so that the leap day comes last. It needs division that truncates toward
    // zero. For 1 January 1960 the terms are 2468724 + 336 + 1 - 51 - 2469010 = 0.
    std::int64_t k = (m - 14) / 12;
    return ((k + y + 4800) * 1461) / 4 + (((m - 14) % 12) * 367 + 4404) / 12 + d - (((k + y + 4900) / 100) * 3) / 4 -
           2469010;
}

// Year, month and day of e; false outside the supported range.
bool ymd64(std::int64_t e, std::int64_t* y, std::int64_t* m, std::int64_t* d)
{
    if (e < DATE_MIN || e > DATE_MAX)
        return false;
    // Undoes daynum64: n counts centuries, i years within the century and j months in a year that
    // starts in March. Day 0 gives n = 68, i = 59, j = 11, then day 1, and t = 1 moves January
    // into the next year: month 11 + 2 - 12 = 1, year 100 * 19 + 59 + 1 = 1960.
    std::int64_t l = e + 2505504;
    std::int64_t n = (4 * l) / 146097;
    l = l - (146097 * n + 3) / 4;
    std::int64_t i = (4000 * (l + 1)) / 1461001;
    l = l - (1461 * i) / 4 + 31;
    std::int64_t j = (80 * l) / 2447;
    std::int64_t day = l - (2447 * j) / 80;
    std::int64_t t = j / 11;
    std::int64_t month = j + 2 - 12 * t;
    std::int64_t year = 100 * (n - 49) + i + t;
    // The outputs are written only for a date that valid64 accepts, so the years stay within 100
    // to 9999.
    if (!valid64(month, year, day))
        return false;
    *y = year;
    *m = month;
    *d = day;
    return true;
}

// The calendar date of a double elapsed date; false when it is not one.
bool ymd_of(double x, std::int64_t* e, std::int64_t* y, std::int64_t* m, std::int64_t* d)
{
    // e is already set when only the second step fails; y, m and d are then left unset.
    if (!to_int(x, e))
        return false;
    return ymd64(*e, y, m, d);
}

// Days from 1 January of the date's year.
std::int64_t day_in_year(std::int64_t e, std::int64_t y) { return e - daynum64(1, 1, y); }

// Weeks start on 1 January whatever the weekday, and the last one takes the remaining days, so
// each year has exactly 52. On 31 December of a leap year 365 / 7 is 52, which is capped to 51;
// otherwise it would share its number with the first week of the next year.
std::int64_t week_index(std::int64_t e, std::int64_t y)
{
    std::int64_t w = day_in_year(e, y) / 7;
    return w < 51 ? w : 51;
}

// Width that the format parser counts for a code character; 0 when the
// character is not a code.
int code_width(char c)
{
    // Each width is the longest text date_render can produce for the code: 9 for "September", 3
    // for day 366. Unpadded codes count as much as their padded forms. A new code must be added
    // here as well as in date_render, or dparse refuses it.
    switch (c) {
    case 'C':
    case 'c':
    case 'Y':
    case 'y':
    case 'N':
    case 'n':
    case 'D':
    case 'd':
    case 'W':
    case 'w': return 2;
    case 'M':
    case 'L': return 9;
    case 'm':
    case 'l':
    case 'J':
    case 'j': return 3;
    case 'q':
    case 'h':
    case '_':
    case '\'':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case '!': return 1;
    default: return 0;
    }
}

constexpr std::string_view default_codes(char kind)
{
    // An empty result also serves as the test for an unknown kind in date_tfmt_convert. In these
    // texts "!" makes the next letter literal, so "CY!mn" shows 1961m2.
    switch (kind) {
    case 'd': return "DlCY";
    case 'w': return "CY!ww";
    case 'm': return "CY!mn";
    case 'q': return "CY!qq";
    case 'h': return "CY!hh";
    case 'y': return "CY";
    default: return "";
    }
}

// Where the codes of a "%d"/"%-d" text begin, or npos when it is no daily
// format; left tells whether it had the minus sign.
std::size_t dcodes_start(std::string_view f, bool* left)
{
    // left is set only when a prefix matches, so callers may read it only after a result other
    // than npos.
    if (f.size() >= 2 && f[0] == '%' && f[1] == 'd') {
        *left = false;
        return 2;
    }
    if (f.size() >= 3 && f[0] == '%' && f[1] == '-' && f[2] == 'd') {
        *left = true;
        return 3;
    }
    return std::string_view::npos;
}

// Width and justification of a "%d" format; false when a code is invalid.
bool dparse(std::string_view f, int* width, bool* left)
{
    std::size_t p = dcodes_start(f, left);
    if (p == std::string_view::npos)
        return false;
    std::string_view codes = f.substr(p);
    // A bare "%d" is shown with the default codes DlCY, whose widths 2 + 3 + 2 + 2 make 9, as in
    // 01jan1960.
    if (codes.empty()) {
        *width = 9;
        return true;
    }
    int w = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        int cw = code_width(codes[i]);
        if (cw == 0)
            return false;
        // "!" counts 1 for the character it shows, which is then skipped so that it is neither
        // checked nor counted as a code.
        if (codes[i] == '!') {
            if (i + 1 >= codes.size())
                return false;  // nothing to show after "!"
            ++i;
        }
        w += cw;
    }
    *width = w < 8 ? 8 : w;
    return true;
}

// The text is cut to fit out_buf, leaving room for the terminator.
void put_buf(const std::string& s)
{
    std::size_t n = s.size() < sizeof out_buf - 1 ? s.size() : sizeof out_buf - 1;
    std::memcpy(out_buf, s.data(), n);
    out_buf[n] = '\0';
}

// digits is the zero-padded width, and 0 means no padding: 5 gives "05" with 2 and "5" with 0.
void append_num(std::string& s, long long v, int digits)
{
    char b[32];
    if (digits > 0)
        std::snprintf(b, sizeof b, "%0*lld", digits, v);
    else
        std::snprintf(b, sizeof b, "%lld", v);
    s += b;
}

}  // namespace

// ---- Calendar core ------------------------------------------------------------

bool date_valid(int month, int year, int day) { return valid64(month, year, day); }

// For a date that does not exist the result is DATE_INVALID, which callers must test before doing
// arithmetic with it.
int date_daynum(int day, int month, int year) { return static_cast<int>(daynum64(day, month, year)); }

// On failure all three outputs are DATE_INVALID, so testing one of them is enough.
void date_ymd(int e, int* year, int* month, int* day)
{
    std::int64_t y, m, d;
    if (!ymd64(e, &y, &m, &d)) {
        *year = *month = *day = DATE_INVALID;
        return;
    }
    *year = static_cast<int>(y);
    *month = static_cast<int>(m);
    *day = static_cast<int>(d);
}

int date_dow(int e)
{
    if (e < DATE_MIN || e > DATE_MAX)
        return DATE_INVALID;
    // Sunday is 0. Day 0 was a Friday, hence the 5, and floormod keeps earlier dates in range: -6
    // gives floormod(-1, 7) = 6, a Saturday.
    return static_cast<int>(floormod(std::int64_t(e) + 5, 7));
}

// Part 1 is the month, 2 the day and anything else the year; an invalid date gives DATE_INVALID
// for each.
int date_ymdpart(int e, int part)
{
    int y, m, d;
    date_ymd(e, &y, &m, &d);
    return part == 1 ? m : part == 2 ? d : y;
}

int date_weekno(int e)
{
    std::int64_t y, m, d;
    if (!ymd64(e, &y, &m, &d))
        return DATE_INVALID;
    // 101920 is 52 * 1960, so the first week of 1960 is 0, the same count as date_wofd gives.
    return static_cast<int>(52 * y + week_index(e, y) - 101920);
}

// ---- Functions on doubles --------------------------------------------------------

double date_mdy(double month, double day, double year)
{
    // The arguments are truncated separately, so fractions are dropped before the date is checked.
    std::int64_t m, d, y;
    if (!to_int(month, &m) || !to_int(day, &d) || !to_int(year, &y))
        return MISSING;
    std::int64_t e = daynum64(d, m, y);
    return e == DATE_INVALID ? MISSING : double(e);
}

// Gives the first day of the month. Month 13 is 1 February 1961, and month -1 becomes month 12 of
// 1959.
double date_dofm(double x)
{
    std::int64_t n;
    if (!to_int(x, &n))
        return MISSING;
    return date_mdy(double(1 + floormod(n, 12)), 1, double(1960 + floordiv(n, 12)));
}

// Quarter -1 has remainder 3, so it starts in month 1 + 3 * 3 = 10 of 1959.
double date_dofq(double x)
{
    std::int64_t n;
    if (!to_int(x, &n))
        return MISSING;
    return date_mdy(double(1 + 3 * floormod(n, 4)), 1, double(1960 + floordiv(n, 4)));
}

// A half-year starts in month 1 or 7; -1 gives 1 July 1959.
double date_dofh(double x)
{
    std::int64_t n;
    if (!to_int(x, &n))
        return MISSING;
    return date_mdy(double(1 + 6 * floormod(n, 2)), 1, double(1960 + floordiv(n, 2)));
}

// Starts from 1 January of the year and adds whole weeks, in step with week_index. Week -1 is 1
// January 1959 plus 7 * 51 days, that is 24 December 1959.
double date_dofw(double x)
{
    std::int64_t n;
    if (!to_int(x, &n))
        return MISSING;
    std::int64_t j = daynum64(1, 1, 1960 + floordiv(n, 52));
    if (j == DATE_INVALID)
        return MISSING;
    return double(j + 7 * floormod(n, 52));
}

// y is the calendar year itself, not a count from 1960, so 1960 gives day 0.
double date_dofy(double y) { return date_mdy(1, 1, y); }

// 31 December 1960 is week 51 and the next day is week 52, with no gap or overlap at the turn of
// the year.
double date_wofd(double x)
{
    std::int64_t e, y, m, d;
    if (!ymd_of(x, &e, &y, &m, &d))
        return MISSING;
    return double(52 * (y - 1960) + week_index(e, y));
}

// Counts from 0 for January 1960, so any day in March 1961 gives 12 + 3 - 1 = 14.
double date_mofd(double x)
{
    std::int64_t e, y, m, d;
    if (!ymd_of(x, &e, &y, &m, &d))
        return MISSING;
    return double(12 * (y - 1960) + m - 1);
}

double date_qofd(double x)
{
    std::int64_t e, y, m, d;
    if (!ymd_of(x, &e, &y, &m, &d))
        return MISSING;
    return double(4 * (y - 1960) + (m - 1) / 3);
}

double date_hofd(double x)
{
    std::int64_t e, y, m, d;
    if (!ymd_of(x, &e, &y, &m, &d))
        return MISSING;
    return double(2 * (y - 1960) + (m > 6 ? 1 : 0));
}

// Counted from 1, so the result runs to 365, or 366 in a leap year.
double date_doy(double x)
{
    std::int64_t e, y, m, d;
    if (!ymd_of(x, &e, &y, &m, &d))
        return MISSING;
    return double(day_in_year(e, y) + 1);
}

// The week within the year, 1 to 52, whereas date_wofd counts on from 1960.
double date_week(double x)
{
    std::int64_t e, y, m, d;
    if (!ymd_of(x, &e, &y, &m, &d))
        return MISSING;
    return double(week_index(e, y) + 1);
}

double date_quarter(double x)
{
    std::int64_t e, y, m, d;
    if (!ymd_of(x, &e, &y, &m, &d))
        return MISSING;
    return double((m - 1) / 3 + 1);
}

double date_halfyear(double x)
{
    std::int64_t e, y, m, d;
    if (!ymd_of(x, &e, &y, &m, &d))
        return MISSING;
    return m <= 6 ? 1.0 : 2.0;
}

double date_yperiod(char letter, double y, double n)
{
    // The tests are negated so that NaN gives missing. The lowest year here is 1000, not the 100
    // that valid64 allows.
    if (!(y >= 1000 && y <= 9999))
        return MISSING;
    int per = letter == 'w' ? 52 : letter == 'm' ? 12 : letter == 'q' ? 4 : letter == 'h' ? 2 : 0;
    if (per == 0 || !(n >= 1 && n <= per))
        return MISSING;
    // Takes the period as people number it and returns the count from 0: letter m, year 1961 and
    // period 2 give 2 + 12 - 1 = 13, which date_dofm turns back into 1 February 1961.
    return n + per * (y - 1960) - 1;
}

// ---- Display formats ----------------------------------------------------------------

char date_tfmt_convert(const char* fmt, std::string& out)
{
    // out is cleared first, so it is empty whenever 0 is returned. The codes themselves are not
    // checked here; dparse does that later.
    out.clear();
    if (!fmt)
        return 0;
    std::string_view f(fmt);
    bool left;
    if (dcodes_start(f, &left) != std::string_view::npos) {
        out.assign(f);
        return 'd';
    }
    std::size_t p;
    if (f.size() >= 2 && f[0] == '%' && f[1] == 't') {
        left = false;
        p = 2;
    } else if (f.size() >= 3 && f[0] == '%' && f[1] == '-' && f[2] == 't') {
        left = true;
        p = 3;
    } else {
        return 0;
    }
    if (p >= f.size())
        return 0;
    char kind = f[p];
    std::string_view codes = f.substr(p + 1);
    if (kind == 'g') {
        if (!codes.empty())
            return 0;
        out = "%9.0g";
        return 'g';
    }
    // Only kinds that have default codes are accepted.
    if (default_codes(kind).empty())
        return 0;
    // Rewrites the period format as a daily one, so "%-tq" becomes "%-dCY!qq". The returned kind
    // is then the only trace of the unit the value counts in.
    out = left ? "%-d" : "%d";
    out.append(codes.empty() ? default_codes(kind) : codes);
    return kind;
}

// Returns 0 for a valid daily format and 1 otherwise. spec may be null to check only, and it is
// left alone on failure. The null test on fmt must come first because a string_view cannot be
// built from a null pointer.
int date_fmtparse(const char* fmt, nfmt_spec* spec)
{
    if (!fmt)
        return 1;
    int width;
    bool left;
    if (!dparse(fmt, &width, &left))
        return 1;
    if (spec) {
        *spec = nfmt_spec{};
        spec->just = left ? -1 : 1;
        spec->width = width;
        spec->extra = 0;
        spec->decimals = 0;
        spec->letter = 'd';
        spec->gletter = 'g';
        spec->comma = false;
        spec->european = false;
        spec->fill = ' ';
    }
    return 0;
}

// Also accepts the "%t" forms by converting them first, so the width reported is that of the daily
// codes that will really be shown.
int date_fmtparse_any(const char* fmt, nfmt_spec* spec)
{
    std::string conv;
    char kind = date_tfmt_convert(fmt, conv);
    if (kind == 0)
        return 1;
    if (kind == 'g')
        return nfmt_parse(conv.c_str(), NFMT_NUMERIC, spec);
    return date_fmtparse(conv.c_str(), spec);
}

// Expects value in days and a "%d" format; date_format converts periods before calling it.
void date_render(const char* fmt, double value)
{
    int width;
    bool left;
    if (!fmt || !dparse(fmt, &width, &left)) {
        nfmt_format("%9g", value);
        return;
    }
    std::int64_t e, y, m, d;
    if (!ymd_of(value, &e, &y, &m, &d)) {
        // Not a date of the supported range: the number in the date's width.
        char numfmt[NFMT_BUFLEN];
        int w = width < NFMT_MAXWIDTH ? width : NFMT_MAXWIDTH;
        // Builds a general number format of the same width and justification, such as "%9g" or
        // "%-9g".
        std::snprintf(numfmt, sizeof numfmt, left ? "%%-%dg" : "%%%dg", w);
        nfmt_format(numfmt, value);
        return;
    }
    bool leftdummy;
    // dparse has already accepted the format, so the prefix is certain to be found and the codes
    // need no further check.
    std::string_view codes = std::string_view(fmt).substr(dcodes_start(fmt, &leftdummy));
    if (codes.empty())
        codes = default_codes('d');

    std::string s;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        char c = codes[i];
        switch (c) {
        case 'C': append_num(s, y / 100, 2); break;
        case 'c': append_num(s, y / 100, 0); break;
        case 'Y': append_num(s, y % 100, 2); break;
        case 'y': append_num(s, y % 100, 0); break;
        case 'M': s += month_names[m - 1]; break;
        case 'L':
            // Lowers the letters by their ASCII positions, so the result does not depend on the
            // locale.
            for (const char* p = month_names[m - 1]; *p; ++p)
                s += (*p >= 'A' && *p <= 'Z') ? char(*p - 'A' + 'a') : *p;
            break;
        case 'm': s.append(month_names[m - 1], 3); break;
        case 'l':
            s += char(month_names[m - 1][0] - 'A' + 'a');
            s.append(month_names[m - 1] + 1, 2);
            break;
        case 'N': append_num(s, m, 2); break;
        case 'n': append_num(s, m, 0); break;
        case 'D': append_num(s, d, 2); break;
        case 'd': append_num(s, d, 0); break;
        case 'J': append_num(s, day_in_year(e, y) + 1, 3); break;
        case 'j': append_num(s, day_in_year(e, y) + 1, 0); break;
        case 'W': append_num(s, week_index(e, y) + 1, 2); break;
        case 'w': append_num(s, week_index(e, y) + 1, 0); break;
        case 'q': append_num(s, (m - 1) / 3 + 1, 0); break;
        case 'h': append_num(s, m <= 6 ? 1 : 2, 0); break;
        case '_': s += ' '; break;
        // The next character is copied as it is and skipped, so the "m" in "!m" does not print a
        // month name.
        case '!':
            if (i + 1 < codes.size())
                s += codes[++i];
            break;
        default: s += c; break;  // ' , - . / : (dparse admitted only these)
        }
    }
    // Pads to the width dparse counted: "%dd" has the minimum width 8, so a one-digit day gets 7
    // blanks before it, or after it with "%-d".
    if (int(s.size()) < width) {
        if (left)
            s.append(std::size_t(width) - s.size(), ' ');
        else
            s.insert(0, std::size_t(width) - s.size(), ' ');
    }
    put_buf(s);
}

void date_format(const char* fmt, double value)
{
    std::string conv;
    char kind = date_tfmt_convert(fmt, conv);
    // Period values become the first day of their period, from which the codes work the unit out
    // again. With "%tm" 13 becomes 1 February 1961 and shows as "1961m2" with two blanks before
    // it, since its width is 8.
    switch (kind) {
    case 0: nfmt_format("%9g", value); return;
    case 'g': nfmt_format("%9.0g", value); return;
    case 'd': break;
    case 'w': value = date_dofw(value); break;
    case 'm': value = date_dofm(value); break;
    case 'q': value = date_dofq(value); break;
    case 'h': value = date_dofh(value); break;
    case 'y': value = date_dofy(value); break;
    default: break;
    }
    // This also catches period values that the conversion above could not turn into a date, since
    // those functions return MISSING.
    if (value >= MISSING) {
        // The number formatter shows the missing value in the format's width.
        nfmt_format(conv.c_str(), value);
        return;
    }
    date_render(conv.c_str(), value);
}
