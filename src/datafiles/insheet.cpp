// Delimited text: `insheet` reads a spreadsheet-style text file (one
// observation per line, cells separated by tabs, commas or a chosen
// character, perhaps a first line of names) into new variables typed from
// the data; the Data Editor's paste writes the clipboard's text the same
// way, cell by cell, through the editor.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/core/made_number.h"
#include "zanto/platform/break.h"
#include "zanto/platform/clipboard.h"
#include "zanto/datafiles/dataeditor.h"
#include "zanto/data/dataset.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/core/fileio.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/data/varlabels.h"
#include "text_private.h"

constexpr prs_spec insheet_syntax{.existing = false,
                                  .if_clause = prs_notallowed,
                                  .in_range = prs_notallowed,
                                  .using_file = prs_required,
                                  .options = prs_allowed};

namespace {


// Bytes are read in blocks of 64 KB (a larger block than one line needs
// saves system calls on large files).
constexpr int SHEET_BUFSIZE = 65536;
constexpr int SHEET_CELLMAX = 80;
constexpr int SHEET_END = 1000;      // the source is used up
constexpr int SHEET_READERR = 1001;  // a read failed
constexpr int SHEET_BREAK = 1002;    // a Break ended the read
constexpr int CELL_END = -1;         // next_cell: no more data

// Column type codes: 1 byte, 2 int, 3 long, 4 float, 5 double; strings are
// kept apart with their width.
enum : int { T_BYTE = 1, T_INT = 2, T_LONG = 3, T_FLOAT = 4, T_DOUBLE = 5 };

struct column_stats {
    int code = T_BYTE;
    int longest = 0;
    bool isstr = false;

    void merge(const column_stats& o)
    {
        code = std::max(code, o.code);
        longest = std::max(longest, o.longest);
        isstr = isstr || o.isstr;
    }
    int storage() const
    {
        if (isstr)
            return std::max(longest, 1);
        static const int st[] = {0, DS_BYTE, DS_INT, DS_LONG, DS_FLOAT, DS_DOUBLE};
        return st[code];
    }
};

// A number as lex_atod reads it (without missing values), fast for the
// plain decimal forms.
bool cell_number(const char* s, int n, double* out)
{
    // Decimal numbers of at most 15 digits and a power of ten within 22:
    // the digits and the power are exact doubles, so one division or
    // multiplication gives the correctly rounded value, as strtod would.
    {
        static const double pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        int i = 0;
        const bool neg = n > 0 && s[0] == '-';
        if (n > 0 && (s[0] == '-' || s[0] == '+'))
            ++i;
        std::uint64_t m = 0;
        int digits = 0, frac = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            m = m * 10 + std::uint64_t(s[i++] - '0'), ++digits;
        if (i < n && s[i] == '.') {
            ++i;
            while (i < n && s[i] >= '0' && s[i] <= '9')
                m = m * 10 + std::uint64_t(s[i++] - '0'), ++digits, ++frac;
        }
        int e = 0;
        bool ok = digits > 0 && digits <= 15;
        if (ok && i < n && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            const bool eneg = i < n && s[i] == '-';
            if (i < n && (s[i] == '-' || s[i] == '+'))
                ++i;
            int ed = 0;
            while (i < n && s[i] >= '0' && s[i] <= '9' && ed < 4)
                e = e * 10 + (s[i++] - '0'), ++ed;
            ok = ed > 0;
            if (eneg)
                e = -e;
        }
        if (ok && i == n) {
            const int p = e - frac;
            if (p >= -22 && p <= 22) {
                double v = double(m);
                v = p < 0 ? v / pow10[-p] : v * pow10[p];
                *out = neg ? -v : v;
                return true;
            }
        }
    }
    // Whole numbers of up to 15 digits are exact as doubles.
    if (n > 0 && n <= 16) {
        int i = s[0] == '-' || s[0] == '+' ? 1 : 0;
        if (i < n) {
            long long v = 0;
            int k = i;
            while (k < n && s[k] >= '0' && s[k] <= '9')
                v = v * 10 + (s[k++] - '0');
            if (k == n && n - i <= 15) {
                *out = s[0] == '-' ? -double(v) : double(v);
                return true;
            }
        }
    }
    int i = 0;
    const bool plus = n > 0 && s[0] == '+';
    if (n > 0 && (s[0] == '+' || s[0] == '-'))
        ++i;
    int digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    bool plain = digits > 0;
    if (plain && i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (i >= n || s[i] < '0' || s[i] > '9')
            plain = false;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i;
    }
    if (plain && i == n) {
        const char* b = s + (plus ? 1 : 0);
        const auto r = std::from_chars(b, s + n, *out);
        if (r.ec == std::errc() && r.ptr == s + n) {
            *out = ds_madenum(*out);  // 9e307 is ".", as lex_atod reads it
            return true;
        }
    }
    // The rarer forms (a "d" exponent, the hexadecimal form, overflow).
    return lex_atod(s, out, false) == 0;
}

int fit_code(double v, bool dbl)
{
    // The usual case; the range is tested first, as a number beyond the range
    // of long cannot be converted to one.
    if (v >= DS_BYTE_MIN && v <= DS_BYTE_MAX && v == double(long(v)))
        return T_BYTE;
    const int t = var_fittype(DS_BYTE, v);
    int c = t == DS_BYTE ? T_BYTE : t == DS_INT ? T_INT : t == DS_LONG ? T_LONG : t == DS_FLOAT ? T_FLOAT : T_DOUBLE;
    if (c == T_FLOAT && dbl)
        c = T_DOUBLE;
    return c;
}

bool is_missing_text(const char* s, int n)
{
    return n >= 1 && s[0] == '.' && (n == 1 || (n == 2 && s[1] >= 'a' && s[1] <= 'z'));
}

// A plain decimal number (sign, digits, point, digits; no exponent) with at
// most 9 digits before the point: below 2^31, so a float or double column
// keeps its type.
bool short_decimal(const char* s, int n)
{
    int i = n > 0 && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    int whole = 0, frac = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9')
        ++i, ++whole;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i, ++frac;
    }
    return i == n && whole + frac > 0 && whole <= 9;
}

// One cell typed into a column.
void type_cell(column_stats& col, const char* s, int n, bool dbl)
{
    if (n == 0 || is_missing_text(s, n))
        return;
    col.longest = std::max(col.longest, n);
    if (col.isstr)
        return;
    if (col.code >= T_FLOAT && short_decimal(s, n))
        return;  // a number that changes nothing
    double v;
    if (cell_number(s, n, &v))
        col.code = std::max(col.code, fit_code(v, dbl));
    else
        col.isstr = true;
}

// The reader of one command or paste.
struct sheet_reader {
    // the byte source
    int fd = -1;
    bool clip = false;
    unsigned char buf[SHEET_BUFSIZE];
    int pos = 0, fill = 0;
    bool srcend = false;
    int pushed = -1;
    int line = 1;
    // the cell
    char cell[SHEET_CELLMAX + 1] = {};
    int celllen = 0;
    char delim = '\t';
    // Bytes that end the plain run of a cell: line ends, quotes, the delimiter.
    bool special[256] = {};
    void set_delim(char d)
    {
        delim = d;
        for (bool& b : special)
            b = false;
        special[static_cast<unsigned char>('\r')] = special[static_cast<unsigned char>('\n')] = true;
        special[static_cast<unsigned char>('"')] = special[static_cast<unsigned char>(d)] = true;
    }
    bool eol = false;          // the cell ended its line
    bool pending_end = false;  // the input ended: the next cell reports the end
    bool preveol = true;       // the previous cell ended a line

    sheet_reader() { set_delim('\t'); }
    ~sheet_reader()
    {
        if (fd >= 0)
            fio_close(fd);
    }

    int raw()
    {
        if (pushed >= 0) {
            const int c = pushed;
            pushed = -1;
            return c;
        }
        if (pos == fill) {
            if (srcend)
                return SHEET_END;
            const long n = clip ? long(dedit_clipread(buf, sizeof buf)) : fio_read(fd, buf, sizeof buf);
            // A Break that ends a waiting read is a Break, not a read error.
            if (n < 0)
                return break_rc ? SHEET_BREAK : SHEET_READERR;
            if (n == 0) {
                srcend = true;
                return SHEET_END;
            }
            // A huge file or an endless device ends at a Break.
            if (brk_pollread(n))
                return SHEET_BREAK;
            fill = int(n);
            pos = 0;
        }
        return buf[pos++];
    }
    void unraw(int c) { pushed = c; }

    // The next character: line ends become one line feed; in a file the
    // blanks and empty lines after a line end are skipped.
    int getc()
    {
        int c = raw();
        if (c == '\r') {
            const int d = raw();
            if (d != '\n')
                unraw(d);
            c = '\n';
        }
        if (c == '\n') {
            ++line;
            if (!clip) {
                for (;;) {
                    int d = raw();
                    if (d == ' ')
                        continue;
                    if (d == '\r') {
                        const int e = raw();
                        if (e != '\n')
                            unraw(e);
                        d = '\n';
                    }
                    if (d == '\n') {
                        ++line;
                        continue;
                    }
                    unraw(d);
                    break;
                }
            }
        }
        return c;
    }

    void reset_state()
    {
        pushed = -1;
        pos = fill = 0;
        srcend = false;
        eol = false;
        pending_end = false;
        preveol = true;
    }

    // Back to the first line that holds anything but blanks, tabs, commas
    // and line ends: 0, 612 when there is none, 691 or 692.
    int rewind()
    {
        reset_state();
        if (clip) {
            dedit_clipseek(0, 0);
            line = 1;
            return 0;
        }
        if (plat_seek(fd, 0, 0) < 0)
            return 692;
        std::int64_t offset = 0, linestart = 0;
        int lineno = 1;
        for (;;) {
            const int c = raw();
            if (c == SHEET_END)
                return 612;
            if (c == SHEET_READERR)
                return 691;
            if (c == SHEET_BREAK)
                return RC_BREAK;
            ++offset;
            if (c == '\r') {
                const int d = raw();
                if (d == '\n')
                    ++offset;
                else
                    unraw(d);
                ++lineno;
                linestart = offset;
            } else if (c == '\n') {
                ++lineno;
                linestart = offset;
            } else if (c != ' ' && c != '\t' && c != ',') {
                break;
            }
        }
        reset_state();
        if (plat_seek(fd, linestart, 0) < 0)
            return 692;
        line = lineno;
        return 0;
    }

    // The next cell into `cell`: 0, CELL_END, or a return code.
    int next_cell()
    {
        if (pending_end)
            return CELL_END;
        const bool at_start = preveol;
        celllen = 0;
        bool quoted = false, inq = false, any = false;
        eol = false;
        // The common case: the cell's plain bytes straight from the buffer,
        // up to the first byte that needs the general path below.
        if (pushed < 0) {
            const unsigned char* p = buf + pos;
            const unsigned char* end = buf + fill;
            const unsigned char* q = p;
            while (q < end && !special[*q])
                ++q;
            if (q > p) {
                any = true;
                const int n = int(std::min<std::ptrdiff_t>(q - p, SHEET_CELLMAX));
                std::memcpy(cell, p, std::size_t(n));
                celllen = n;
                pos = int(q - buf);
            }
            if (q < end && *q == static_cast<unsigned char>(delim) && delim != '"') {
                ++pos;  // the cell ends at the delimiter
                return finish_cell(false);
            }
        }
        for (;;) {
            const int c = getc();
            if (c == SHEET_READERR)
                return 691;
            if (c == SHEET_BREAK)
                return RC_BREAK;
            if (c == SHEET_END) {
                if (at_start && !any)
                    return CELL_END;
                eol = true;
                pending_end = true;
                break;
            }
            any = true;
            if (inq) {
                if (c == '"') {
                    // A doubled quote is one quote of the text, and the
                    // quoted part goes on; a single one ends it.
                    const int d = raw();
                    if (d == '"') {
                        if (celllen < SHEET_CELLMAX)
                            cell[celllen++] = '"';
                    } else {
                        unraw(d);
                        inq = false;
                    }
                } else if (celllen < SHEET_CELLMAX)
                    cell[celllen++] = c == '\n' ? ' ' : char(c);
                continue;
            }
            if (c == '"') {
                inq = quoted = true;
                celllen = 0;
                continue;
            }
            if (c == delim)
                break;
            if (c == '\n') {
                eol = true;
                break;
            }
            if (celllen < SHEET_CELLMAX)
                cell[celllen++] = char(c);
        }
        return finish_cell(quoted);
    }

    // The cell's end: an unquoted cell loses its outer blanks.
    int finish_cell(bool quoted)
    {
        cell[celllen] = '\0';
        if (!quoted) {
            int b = 0;
            while (b < celllen && cell[b] == ' ')
                ++b;
            int e = celllen;
            while (e > b && cell[e - 1] == ' ')
                --e;
            if (b > 0)
                std::memmove(cell, cell + b, std::size_t(e - b));
            celllen = e - b;
            cell[celllen] = '\0';
        }
        preveol = eol;
        return brk_poll();
    }

    // Commas and tabs outside quotes on the next line; any is false at the
    // end of the input.
    int count_line(int& commas, int& tabs, bool& any)
    {
        commas = tabs = 0;
        any = false;
        bool inq = false;
        for (;;) {
            const int c = getc();
            if (c == SHEET_READERR)
                return 691;
            if (c == SHEET_BREAK)
                return RC_BREAK;
            if (c == SHEET_END)
                return 0;
            any = true;
            if (c == '"')
                inq = !inq;
            else if (inq)
                continue;
            else if (c == ',')
                ++commas;
            else if (c == '\t')
                ++tabs;
            else if (c == '\n')
                return 0;
        }
    }
};

// What the passes over the text find out.
struct sheet_layout {
    int ncols = 0, nrows = 0;
    bool names = false;
    std::vector<column_stats> types;     // the types in use
    std::vector<std::string> firstline;  // the cells of the first line
};

// Finds the delimiter when none was given: 0 or a return code.
int find_delimiter(sheet_reader& r)
{
    if (int rc = r.rewind())
        return rc;
    int c1, t1;
    bool any;
    if (int rc = r.count_line(c1, t1, any))
        return rc;
    if (c1 == 0) {
        r.set_delim('\t');
        return 0;
    }
    if (t1 == 0) {
        r.set_delim(',');
        return 0;
    }
    for (;;) {
        int c, t;
        if (int rc = r.count_line(c, t, any))
            return rc;
        if (c != c1) {
            if (t != t1)
                return 615;
            r.set_delim('\t');
            return 0;
        }
        if (t != t1) {
            r.set_delim(',');
            return 0;
        }
        if (!any)
            return 615;
    }
}

// Counts columns and rows and types the columns, the first line apart so
// that names can be detected.  names: 1 yes, 0 no, 3 detect.
int survey(sheet_reader& r, int names, bool dbl, sheet_layout& out)
{
    if (int rc = r.rewind())
        return rc;
    std::vector<column_stats> first, rest;
    bool firstline = true;
    int k = 0;
    for (;;) {
        const int rc = r.next_cell();
        if (rc == CELL_END)
            break;
        if (rc)
            return rc;
        if (k >= settings.maxvar)
            return err_msg(RC_TOOMANYVARS);
        std::vector<column_stats>& stats = firstline ? first : rest;
        if (int(stats.size()) <= k)
            stats.resize(std::size_t(k) + 1);
        type_cell(stats[std::size_t(k)], r.cell, r.celllen, dbl);
        if (firstline)
            out.firstline.emplace_back(r.cell, std::size_t(r.celllen));
        ++k;
        if (r.eol) {
            out.ncols = std::max(out.ncols, k);
            ++out.nrows;
            k = 0;
            firstline = false;
        }
    }
    first.resize(std::size_t(out.ncols));
    rest.resize(std::size_t(out.ncols));
    std::vector<column_stats> all = rest;
    for (int c = 0; c < out.ncols; ++c)
        all[std::size_t(c)].merge(first[std::size_t(c)]);
    if (names == 3) {
        out.names = false;
        for (int c = 0; c < out.ncols; ++c)
            if (!rest[std::size_t(c)].isstr && all[std::size_t(c)].isstr)
                out.names = true;
    } else {
        out.names = names == 1;
    }
    out.types = out.names ? rest : all;
    if (out.names && out.nrows > 0)
        --out.nrows;
    return 0;
}

// True when name would be accepted for a new variable and is not in use by
// another variable than `self`.
bool name_free(const std::string& name, int self)
{
    if (lex_chkname(name.c_str(), false) != 0 || var_typecode(name.c_str()) != 0 || name == "_cons")
        return false;
    {
        out_classguard quiet;
        out_quiet = OUT_CAPTURE;
        if (lex_chkreservedsyn(name.c_str()) != 0)
            return false;
    }
    const int v = var_find(name.c_str());
    return v == 0 || v == self;
}

// A variable name made from a text; dflt when that gives none; the default
// form with 1, 2, ... when dflt is in use too.  Empty after maxvar tries.
std::string sheet_name(const std::string& text, const std::string& dflt, bool paste, int self)
{
    std::string n;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '0' && text[i] <= '9')))
        ++i;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= 'A' && c <= 'Z')
            n += char(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
            n += c;
    }
    if (n.size() > 32)
        n.resize(32);
    if (name_free(n, self))
        return n;
    if (name_free(dflt, self))
        return dflt;
    for (int k = 1; k <= settings.maxvar; ++k) {
        std::string cand = paste ? "var" : "v";
        cand += std::to_string(k);
        if (name_free(cand, self))
            return cand;
    }
    return std::string();
}

// The default name of column c (0-based): "v" and its number.
std::string default_name(int c)
{
    std::string n = "v";
    n += std::to_string(c + 1);
    return n;
}

// The name text of column c (0-based): the given name, the first line's
// cell, or the default.
std::string name_text(const sheet_layout& L, const std::vector<std::string>& given, int c)
{
    std::string t;
    if (std::size_t(c) < given.size())
        t = given[std::size_t(c)];
    else if (L.names && std::size_t(c) < L.firstline.size())
        t = L.firstline[std::size_t(c)];
    else
        t = default_name(c);
    if (interp_state.version < 700 && t.size() > 8)
        t.resize(8);
    return t;
}

int create_variables(const sheet_layout& L, const std::vector<std::string>& given)
{
    for (int c = 0; c < L.ncols; ++c) {
        const std::string text = name_text(L, given, c);
        const std::string name = sheet_name(text, default_name(c), false, 0);
        if (name.empty())
            return err_msg(9263);
        if (int rc = var_add(name.c_str(), L.types[std::size_t(c)].storage()))
            return rc;
        if (name != text)
            var_setlabel(ds_nvar(), text.c_str());
    }
    return 0;
}

void store_cell(int v, int obs, const char* s, int n)
{
    if (ds_isstrtype(var_type(v))) {
        ds_putstrz(v, obs, s);
        return;
    }
    double x = DS_MISSING;
    if (n > 0) {
        if (s[0] == '.' && is_missing_text(s, n))
            x = ds_missval(n == 1 ? 0 : s[1] - 'a' + 1);
        else if (!cell_number(s, n, &x))
            x = DS_MISSING;
    }
    ds_putnum(v, obs, x);
}

// The message of a code the reader returns without one.
void reader_msg(int rc)
{
    if (rc == 612 || rc == 615 || rc == 691)
        err_msg(rc);
    else if (rc == 692)
        err_file(692, fname_buf);
}

// Skips the cells of the first line: 0 or a return code.
int skip_line(sheet_reader& r)
{
    for (;;) {
        const int rc = r.next_cell();
        if (rc == CELL_END)
            return 0;
        if (rc)
            return rc;
        if (r.eol)
            return 0;
    }
}

// Reads the rows into variables 1..ncols.
int read_rows(sheet_reader& r, const sheet_layout& L)
{
    if (int rc = r.rewind())
        return rc;
    if (L.names)
        if (int rc = skip_line(r))
            return rc;
    int obs = 0, k = 0;
    for (;;) {
        const int rc = r.next_cell();
        if (rc == CELL_END)
            break;
        if (rc)
            return rc;
        if (k == 0) {
            ++obs;
            if (obs > ds_obsarea.mobs) {
                if (int grc = ds_growobs(1))
                    return err_msg(grc);
            }
        }
        if (k < L.ncols)
            store_cell(k + 1, obs, r.cell, r.celllen);
        ++k;
        if (r.eol) {
            for (; k < L.ncols; ++k)
                store_cell(k + 1, obs, "", 0);
            ds_obsarea.nobs = obs;
            k = 0;
        }
    }
    return 0;
}

}  // namespace

int cmd_insheet(int)
{
    prs_clear_first();
    if (ds_nvar() > 0 || ds_nobs() > 0)
        return err_msg(18);
    if (int rc = prs_standard(insheet_syntax))
        return rc;
    for (int v = 1; v <= ds_nvar(); ++v)
        if (var_type(v) != settings.type)
            return out_errline("may not specify variable types\n", 198);
    const bool tab = prs_opt_find(false, 1, "tab") != 0;
    const bool comma = prs_opt_find(false, 1, "comma") != 0;
    char delimtext[2] = {};
    prs_opt_words("delimiter", 5, delimtext, sizeof delimtext, 1);
    const bool delim = delimtext[0] != '\0';
    const int names = prs_opt_onoff("names", 1, 3);
    const bool dbl = prs_opt_onoff("double", 1, settings.type == DS_DOUBLE ? 1 : 0) != 0;
    (void)prs_opt_find(false, 5, "clear");
    if (int rc = prs_opt_check())
        return rc;
    if (tab && comma)
        return out_errline("both tab and comma not allowed\n", 198);
    if (tab && delim)
        return out_errline("both tab and delimiter() not allowed\n", 198);
    if (comma && delim)
        return out_errline("both comma and delimiter() not allowed\n", 198);

    std::vector<std::string> given;
    for (int v = 1; v <= ds_nvar(); ++v)
        given.emplace_back(var_name(v));
    std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);
    if (int rc = fname_defext("raw"))
        return rc;
    sheet_reader r;
    {
        const int fd = fio_open(fname_buf, 0);
        if (fd < 0)
            return -fd;
        r.fd = fd;
    }
    ds_obsarea.nvar = 0;

    sheet_layout L;
    int rc = 0;
    if (tab)
        r.set_delim('\t');
    else if (comma)
        r.set_delim(',');
    else if (delim)
        r.set_delim(delimtext[0]);
    else
        rc = find_delimiter(r);
    if (rc == 0)
        rc = survey(r, names, dbl, L);
    if (rc == 0 && !given.empty() && int(given.size()) != L.ncols)
        rc = err_msg(int(given.size()) < L.ncols ? RC_TOOFEWVARS : RC_TOOMANYVARS);
    if (rc == 0 && L.names && !given.empty())
        txt_detail::note("(note: variable names in file ignored)");
    if (rc == 0)
        rc = create_variables(L, given);
    if (rc == 0) {
        ds_obsarea.nvar_committed = ds_nvar();
        rc = read_rows(r, L);
    }
    if (rc != 0) {
        if (rc != RC_BREAK) {
            reader_msg(rc);
            out_errline("error in line " + std::to_string(r.line) + " of file\n", rc);
        }
        ds_clear(false);
        return rc;
    }
    ds_obsarea.changed = true;
    char summary[64];
    std::snprintf(summary, sizeof summary, "(%d var%s, %d obs)", ds_nvar(), ds_nvar() > 1 ? "s" : "", ds_nobs());
    txt_detail::note(summary);
    return 0;
}

// ---- The Data Editor's paste -----------------------------------------------------------

namespace {

// The text a cell shows in the editor.
std::string cell_text(int var, int obs)
{
    if (var <= 0 || var > ds_nvar() || obs < 1 || obs > ds_nobs())
        return std::string();
    if (ds_isstrtype(var_type(var))) {
        char s[DS_STRMAX + 1];
        return ds_getstr(var, obs, s);
    }
    const int t = var_type(var);
    std::string out;
    nfmt_formatto(t == DS_LONG || t == DS_DOUBLE ? "%15.0g" : "%10.0g", ds_getnum(var, obs), out);
    const std::size_t b = out.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : out.substr(b);
}

struct clip_stream {
    bool open = dedit_clipopen(CLIP_TEXT);
    ~clip_stream()
    {
        if (open)
            dedit_clipclose();
    }
};

}  // namespace

int sheet_paste(int firstcol, int firstrow, dedit_editor& ed)
{
    clip_stream stream;
    if (!stream.open)
        return 0;
    sheet_reader r;
    r.clip = true;
    const bool wasempty = ds_nobs() == 0;
    sheet_layout L;
    int rc = find_delimiter(r);
    if (rc == 0)
        rc = survey(r, 3, true, L);
    bool warned = false, refused = false;
    if (rc == 0)
        rc = r.rewind();
    if (rc == 0 && L.names)
        rc = skip_line(r);
    int row = 1, c = 1;
    while (rc == 0 && !refused) {
        const int crc = r.next_cell();
        if (crc == CELL_END)
            break;
        if (crc) {
            rc = crc;
            break;
        }
        const int obs = ed.dedit_rowobs(firstrow + row - 1);
        const int var = ed.dedit_colvar(firstcol + c);
        int outcome = DEDIT_STORED;
        const std::string old = cell_text(var, obs);
        const int flags = ed.dedit_setcell(firstcol + c, var, obs, &outcome, old.c_str(), r.cell);
        ed.dedit_notechange(flags);
        if (outcome == DEDIT_STRINGNUM)
            warned = true;
        else if (outcome != DEDIT_STORED)
            refused = true;
        ++c;
        if (r.eol) {
            ++row;
            c = 1;
        }
    }
    if (rc == 0 && !refused && L.names) {
        for (int k = 0; k < L.ncols && std::size_t(k) < L.firstline.size(); ++k) {
            const int var = ed.dedit_colvar(firstcol + k + 1);
            if (var <= 0)
                continue;
            const std::string& text = L.firstline[std::size_t(k)];
            if (text == var_name(var))
                continue;
            const std::string name = sheet_name(text, var_name(var), true, var);
            if (name.empty()) {
                rc = err_msg(9263);
                break;
            }
            if (name != var_name(var)) {
                if ((rc = var_rename(var, name.c_str())) != 0)
                    break;
            }
            if (name != text)
                var_setlabel(var, text.c_str());
        }
    }
    if (rc == 0 && !refused) {
        ds_obsarea.changed = true;
        ds_obsarea.nvar_committed = ds_nvar();
        if (warned)
            ed.win_msgbox(0, "You attempted to paste one or more string",
                          "values into numeric variables.  The contents", "of these cells, if any, are unchanged.",
                          nullptr);
        char summary[80];
        std::snprintf(summary, sizeof summary, "(%d var%s, %d obs pasted into editor)", L.ncols, L.ncols > 1 ? "s" : "",
                      L.nrows);
        txt_detail::note(summary);
        out_flush();
        return 0;
    }
    if (rc != RC_BREAK && !refused) {
        reader_msg(rc);
        out_errline("error in line " + std::to_string(r.line) + " of clipboard data\n", rc);
    }
    if (wasempty || ds_nobs() == 0) {
        ds_clear(false);
    } else {
        ds_obsarea.changed = true;
        ds_obsarea.nvar_committed = ds_nvar();
    }
    return refused ? 0 : rc;
}

bool sheet_iscell()
{
    clip_stream stream;
    if (!stream.open)
        return false;
    char head[82];
    const std::size_t n = dedit_clipread(head, sizeof head);
    if (n == 0)
        return true;
    std::size_t i = 0;
    while (i < n && head[i] == ' ')
        ++i;
    if (i < n && head[i] == '"') {
        const char* q = static_cast<const char*>(std::memchr(head + i + 1, '"', n - i - 1));
        if (q != nullptr && std::size_t(q - head) == n - 1) {
            char more;
            if (dedit_clipread(&more, 1) == 0)
                return true;
        }
    }
    for (std::size_t k = 0; k < n; ++k)
        if (head[k] == '\t' || head[k] == '\n' || head[k] == '\r')
            return false;
    return true;
}
