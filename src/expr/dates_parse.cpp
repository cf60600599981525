// Reading dates from text: date()/daily() and the periodic readers weekly(),
// monthly(), quarterly(), halfyearly() and yearly(), also behind the date
// literals.  A mask names the order of the elements; the text is read element
// by element, with blanks (and the separators ' , - . / :) between them.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/core/dates.h"
#include "zanto/expr/date_parse.h"
#include "zanto/core/interp_state.h"
#include "zanto/expr/mathfn.h"

namespace {

constexpr double MISS = MATH_MISSING;

constexpr const char* month_lc[12] = {"january", "february", "march",     "april",   "may",      "june",
                                      "july",    "august",   "september", "october", "november", "december"};

struct mask_elem {
    char kind;            // d, m, y, or the periodic letter
    std::string century;  // century digits written before y
};

std::string trim(const char* s)
{
    std::string t = s ? s : "";
    size_t b = t.find_first_not_of(' ');
    if (b == std::string::npos)
        return "";
    size_t e = t.find_last_not_of(' ');
    return t.substr(b, e - b + 1);
}

// The mask's elements; false on any character other than the letters
// allowed, digits immediately before y, and nothing else.
bool read_mask(const char* mask, const char* letters, std::vector<mask_elem>& out)
{
    std::string m = trim(mask);
    size_t i = 0;
    while (i < m.size()) {
        char c = m[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t j = i;
            while (j < m.size() && std::isdigit(static_cast<unsigned char>(m[j])))
                j++;
            if (j >= m.size() || m[j] != 'y')
                return false;
            out.push_back({'y', m.substr(i, j - i)});
            i = j + 1;
        } else if (std::strchr(letters, c) && c != '\0') {
            out.push_back({c, ""});
            i++;
        } else {
            return false;
        }
    }
    return true;
}

// Trimmed text with the separators turned into blanks (not at either end).
std::string prepare_text(const char* text)
{
    std::string t = trim(text);
    for (size_t i = 1; i + 1 < t.size(); i++)
        if (std::strchr("',-./:", t[i]))
            t[i] = ' ';
    return t;
}

void skipblanks(const std::string& t, size_t& i)
{
    while (i < t.size() && t[i] == ' ')
        i++;
}

// A run of digits as an integer; false when empty or too long.
bool read_digits(const std::string& t, size_t& i, long* v, size_t* len)
{
    size_t j = i;
    while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j])))
        j++;
    size_t n = j - i;
    if (n == 0 || n > 9)
        return false;
    *v = std::stol(t.substr(i, n));
    *len = n;
    i = j;
    return true;
}

// A month: digits, or a word of at least 3 letters that begins a month name.
bool read_month(const std::string& t, size_t& i, long* v)
{
    if (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
        size_t len;
        return read_digits(t, i, v, &len);
    }
    size_t j = i;
    std::string w;
    while (j < t.size() && std::isalpha(static_cast<unsigned char>(t[j]))) {
        char c = t[j];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        w += c;
        j++;
    }
    if (w.size() < 3)
        return false;
    for (int k = 0; k < 12; k++) {
        if (w.size() <= std::strlen(month_lc[k]) && std::strncmp(month_lc[k], w.c_str(), w.size()) == 0) {
            *v = k + 1;
            i = j;
            return true;
        }
    }
    return false;
}

// A year; two digits need a top year or century digits.
bool read_year(const std::string& t, size_t& i, int top, const std::string& century, long* v)
{
    long y;
    size_t len;
    if (!read_digits(t, i, &y, &len))
        return false;
    if (len != 2) {
        *v = y;
        return true;
    }
    if (top > 0) {
        long r = 100 * (top / 100) + y;
        if (y > top % 100)
            r -= 100;
        *v = r;
        return true;
    }
    if (!century.empty() && century[0] != '0') {
        std::string s = century + t.substr(i - 2, 2);
        if (s.size() > 9)
            return false;
        *v = std::stol(s);
        return true;
    }
    return false;
}

// The top year: 0 for none, -1 when invalid.
int top_year(double topyear)
{
    if (math_ismissing(topyear))
        return 0;
    int T = math_iround(topyear);
    return (T < 1000 || T > 9999) ? -1 : T;
}

bool rest_blank(const std::string& t, size_t i)
{
    skipblanks(t, i);
    return i == t.size();
}

}  // namespace

double date_parse(const char* text, const char* mask, double topyear)
{
    int top = top_year(topyear);
    if (top < 0)
        return MISS;
    std::string defcentury = interp_state.version < 600 ? "19" : "";
    std::vector<mask_elem> el;
    if (!read_mask(mask, "dmy", el) || el.size() != 3)
        return MISS;
    int nd = 0, nm = 0, ny = 0;
    for (const mask_elem& e : el) {
        nd += e.kind == 'd';
        nm += e.kind == 'm';
        ny += e.kind == 'y';
        if (!e.century.empty() && top > 0)
            return MISS;
    }
    if (nd != 1 || nm != 1 || ny != 1)
        return MISS;
    std::string t = prepare_text(text);
    size_t i = 0;
    long d = 0, m = 0, y = 0;
    for (const mask_elem& e : el) {
        skipblanks(t, i);
        size_t len;
        bool ok = e.kind == 'd'   ? read_digits(t, i, &d, &len)
                  : e.kind == 'm' ? read_month(t, i, &m)
                                  : read_year(t, i, top, e.century.empty() ? defcentury : e.century, &y);
        if (!ok)
            return MISS;
    }
    if (!rest_blank(t, i))
        return MISS;
    if (!date_valid(static_cast<int>(m), static_cast<int>(y), static_cast<int>(d)))
        return MISS;
    return date_daynum(static_cast<int>(d), static_cast<int>(m), static_cast<int>(y));
}

double date_parse_periodic(char letter, const char* text, const char* mask, double topyear)
{
    if (!std::strchr("wmqhy", letter) || letter == '\0')
        return MISS;
    int top = top_year(topyear);
    if (top < 0)
        return MISS;
    const char letters[3] = {letter, 'y', '\0'};
    std::vector<mask_elem> el;
    if (!read_mask(mask, letters, el))
        return MISS;
    for (const mask_elem& e : el)
        if (!e.century.empty() && top > 0)
            return MISS;
    if (letter == 'y' ? el.size() != 1 : el.size() != 2)
        return MISS;
    std::string t = prepare_text(text);
    size_t i = 0;
    long y = -1, n = -1;
    int ny = 0;
    for (size_t k = 0; k < el.size(); k++) {
        const mask_elem& e = el[k];
        if (k == 0) {
            skipblanks(t, i);
        } else {
            // Between the elements: skip what is neither digit nor letter, and
            // letters followed by a digit (the "q" of 1999q3).
            while (i < t.size()) {
                unsigned char c = static_cast<unsigned char>(t[i]);
                if (std::isdigit(c))
                    break;
                if (std::isalpha(c)) {
                    bool nextdigit = i + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[i + 1]));
                    if (!nextdigit)
                        break;
                }
                i++;
            }
        }
        bool ok;
        if (e.kind == 'y') {
            ny++;
            ok = read_year(t, i, top, e.century, &y);
        } else if (letter == 'm') {
            ok = read_month(t, i, &n);
        } else {
            size_t len;
            ok = read_digits(t, i, &n, &len);
        }
        if (!ok)
            return MISS;
    }
    if (ny != 1 || !rest_blank(t, i))
        return MISS;
    if (letter == 'y')
        return (y >= 100 && y <= 9999) ? static_cast<double>(y) : MISS;
    if (y < 100 || y > 9999)
        return MISS;
    switch (letter) {
    case 'h':
        if (n < 1 || n > 2)
            return MISS;
        return date_hofd(date_mdy(6 * (n - 1) + 1, 1, static_cast<double>(y)));
    case 'q':
        if (n < 1 || n > 4)
            return MISS;
        return date_qofd(date_mdy(3 * (n - 1) + 1, 1, static_cast<double>(y)));
    case 'm':
        if (n < 1 || n > 12)
            return MISS;
        return date_mofd(date_mdy(static_cast<double>(n), 1, static_cast<double>(y)));
    default:
        if (n < 1 || n > 52)
            return MISS;
        return static_cast<double>(52 * y + n - 101921);
    }
}
