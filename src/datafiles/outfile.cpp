// Text output of the data: `outfile` writes fixed-width or comma-separated
// text that `infile` reads back (optionally after a dictionary), or string
// data run together; `outsheet` writes spreadsheet-style text.  Lines end
// with a carriage return and a line feed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/data/dataset.h"
#include "zanto/core/fileio.h"
#include "zanto/core/pending_file.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/labels.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/data/varlabels.h"
#include "text_private.h"

// outfile and outsheet: [varlist] [if] [in] using filename [, options]
constexpr prs_spec output_syntax{.using_file = prs_required, .options = prs_allowed};

namespace {


// The level at which put() writes out; the buffer may pass it by the length of the last piece
// added.
constexpr std::size_t OUTF_BUFSIZE = 65536;
// The longest data line before outfile breaks it, unless `wide` is set; the dictionary counts
// against the same limit.
constexpr std::size_t OUTF_LINEMAX = 78;
const char CRLF[] = "\r\n";

// The output file: bytes gathered in a buffer and written in blocks; the
// first short write is remembered and the partial file removed.  The file
// is erased on every way out but the one that wrote it whole.
struct text_out {
    fio_inplacefile file;
    std::string name;
    std::string buf;
    // Once set it stays set: later flushes throw their bytes away, and close() reports the error.
    bool failed = false;

    void flush()
    {
        // Clearing after a failure keeps the buffer from growing while the caller finishes its
        // line.
        if (failed || buf.empty()) {
            buf.clear();
            return;
        }
        if (fio_write(file.fd(), buf.data(), buf.size()) != long(buf.size()))
            failed = true;
        buf.clear();
    }
    void put(const char* p, std::size_t n)
    {
        buf.append(p, n);
        if (buf.size() >= OUTF_BUFSIZE)
            flush();
    }
    void put(const std::string& s) { put(s.data(), s.size()); }
    void line(const std::string& s)
    {
        put(s);
        put(CRLF, 2);
    }
    // 0, or 699 after the message (the file erased).
    int close()
    {
        // The last bytes must go out before failed is tested. keep() comes after the file has
        // closed well, because a file that is not kept is erased.
        flush();
        if (failed || !file.close()) {
            file.discard();
            return err_file(699, name.c_str());
        }
        file.keep();
        return 0;
    }
};

// Numbers are written with a period whatever `set dp` says.
struct period_decimals {
    // Initialised before the constructor's body runs, so it holds the user's setting and not the
    // false assigned there. The destructor puts it back on each way out of the command.
    bool saved = settings.dp_comma;
    period_decimals() { settings.dp_comma = false; }
    ~period_decimals() { settings.dp_comma = saved; }
};

// Text of nothing but blanks becomes empty.
std::string ltrim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b);
}

void rtrim(std::string& s)
{
    const std::size_t e = s.find_last_not_of(' ');
    s.erase(e == std::string::npos ? 0 : e + 1);
}

// A missing value that is written as an empty cell.
bool blank_missing(double v)
{
    if (v < DS_MISSING)
        return false;
    // From version 810 on, each missing code counts as blank; under older versions just DS_MISSING
    // itself does.
    return interp_state.version >= 810 || v == DS_MISSING;
}

// The listed variables with their plain formats and label tables.
struct column {
    int var = 0;
    bool str = false;
    std::string plain;     // plain print format of a number
    int width = 9;         // display-format width
    bool rightfmt = true;  // the display format is right-justified
    // Stays null when labels are off, for strings, and for variables without a label name; numbers
    // are then written as numbers.
    const lbl_table* table = nullptr;
    // Set by write_dictionary() and read by outfile_obs(), so that the data lines break where the
    // dictionary says.
    bool newline = false;  // a dictionary line break comes before it
};

std::vector<column> columns(bool labels)
{
    std::vector<column> cols;
    for (int i = 0; i < prs_cmd.vl_count; ++i) {
        column c;
        c.var = prs_vl_var(i);
        c.str = ds_isstrtype(var_type(c.var));
        // Variables count from 1, the table of formats from 0.
        const char* fmt = ds_vartab.fmt[c.var - 1];
        char plain[NFMT_BUFLEN];
        nfmt_plain(plain, fmt, 0);
        c.plain = plain;
        c.width = nfmt_width(fmt);
        // A minus sign right after the percent sign marks a left-justified format.
        c.rightfmt = !(fmt[0] == '%' && fmt[1] == '-');
        if (labels && !c.str && ds_vartab.lbl[c.var - 1][0] != '\0')
            c.table = lbl_find(ds_vartab.lbl[c.var - 1]);
        cols.push_back(c);
    }
    return cols;
}

std::string format_number(const column& c, double v)
{
    // The formatter leaves its text in the shared out_buf, so it is copied out before the next
    // number overwrites it.
    nfmt_format(c.plain.c_str(), v);
    return out_buf;
}

// ---- outfile ---------------------------------------------------------------

struct outfile_opts {
    bool dictionary = false, comma = false, wide = false, quote = true, label = true;
    bool rjs = false, fjs = false, missing = false;
};

// The text of one cell of outfile (padded, not yet trimmed), and whether
// it is a left-justified string or label (whose filling blanks stay).
std::string outf_cell(const column& c, int obs, const outfile_opts& o, bool& leftfilled)
{
    // Strings and labelled values go on to quoting and padding below. Plain numbers return early,
    // with the width their format gave them and no quotes.
    leftfilled = false;
    std::string text;
    bool quoted = false;
    if (c.str) {
        char s[DS_STRMAX + 1];
        text = ds_getstr(c.var, obs, s);
    } else {
        const double v = ds_getnum(c.var, obs);
        // With commas a missing value can be an empty cell, since the comma keeps its place.
        // Without them something must fill the column, so it is formatted.
        if (blank_missing(v) && !o.missing)
            return o.comma ? std::string() : format_number(c, v);
        char lbl[128];
        if (c.table == nullptr || !lbl_valuetext(c.table, v, lbl, sizeof lbl))
            return format_number(c, v);
        text = lbl;
    }
    if (o.quote) {
        text = "\"" + text + "\"";
        quoted = true;
    }
    // The quotes widen the cell: with a width of 9, abc becomes 5 characters with quotes and is
    // padded to 11. Longer text is not cut.
    const int width = c.width + (quoted ? 2 : 0);
    const bool right = o.rjs || (o.fjs && c.rightfmt);
    if (int(text.size()) < width) {
        if (right)
            text.insert(0, std::size_t(width) - text.size(), ' ');
        else {
            text.append(std::size_t(width) - text.size(), ' ');
            leftfilled = true;
        }
    }
    return text;
}

// Writes the dictionary and marks the variables before which data lines break.
void write_dictionary(text_out& out, std::vector<column>& cols)
{
    out.line("dictionary {");
    int running = 0;
    for (column& c : cols) {
        // Each cell is followed by two blanks, and a string has two quotes as well, hence 2 or 4
        // on top of the width.
        const int count = c.width + (c.str ? 4 : 2);
        // With 70 columns used, a number of width 9 would reach 81, past 78, so it starts a new
        // line and the count restarts at 11. The test for 0 prevents a break before the first
        // variable.
        if (running != 0 && running + count > int(OUTF_LINEMAX)) {
            out.line("_newline");
            c.newline = true;
            running = count;
        } else {
            running += count;
        }
        char head[96];
        std::snprintf(head, sizeof head, "        %-7s%-8s", var_typename(var_type(c.var)), var_name(c.var));
        std::string line = head;
        const char* lblname = ds_vartab.lbl[c.var - 1];
        char lb[48];
        if (lblname[0] != '\0')
            std::snprintf(lb, sizeof lb, ":%-9s", lblname);
        else
            std::snprintf(lb, sizeof lb, "%10s", "");
        line += lb;
        char varlab[VAR_LABELMAX * 4 + 8];
        var_getlabeln(c.var, varlab, sizeof varlab);
        if (varlab[0] != '\0')
            line += std::string("`\"") + varlab + "\"'";
        // Variables without a label would otherwise end in the blanks that fill the format
        // columns.
        rtrim(line);
        out.line(line);
    }
    out.line("}");
}

// Builds the text of one observation cell by cell, in one line or several. The caller lends the
// line so that its memory is reused from one observation to the next.
void outfile_obs(text_out& out, const std::vector<column>& cols, int obs, const outfile_opts& o, std::string& line)
{
    line.clear();
    bool started = false;  // a cell went into the line
    // Under `wide` the line goes out untrimmed, even if empty. Otherwise a line that received no
    // cell is not written, and trailing blanks are dropped.
    auto end_line = [&] {
        if (o.wide) {
            out.line(line);
        } else if (started) {
            rtrim(line);
            out.line(line);
        }
        line.clear();
        started = false;
    };
    for (std::size_t k = 0; k < cols.size(); ++k) {
        const column& c = cols[k];
        bool leftfilled = false;
        std::string cell = outf_cell(c, obs, o, leftfilled);
        // With commas the padding is not needed to line up columns, so it goes, except for the
        // blanks that fill a left-justified string or label.
        if (o.comma) {
            cell = ltrim(cell);
            if (!leftfilled)
                rtrim(cell);
        }
        if (!o.wide) {
            // A dictionary has fixed the breaks in advance; otherwise the length decides. Six
            // cells of width 9 with their two blanks take 66 columns, a seventh makes 77 and fits,
            // and an eighth would make 88 and starts a new line.
            const bool brk = o.dictionary ? c.newline
                                          : (!line.empty() && line.find_first_not_of(' ') != std::string::npos &&
                                             line.size() + cell.size() + (o.comma ? 0 : 2) > OUTF_LINEMAX);
            if (brk)
                end_line();
        }
        // Tests started and not the line's length, so that an empty first cell still gets its
        // comma: a missing value followed by 5 gives ,5.
        if (o.comma && started)
            line += ',';
        line += cell;
        if (!o.comma)
            line += "  ";
        started = true;
    }
    end_line();
}

// Runs through the observations of the range that satisfy `if`.
template <class Write>
int each_obs(text_out& out, Write write)
{
    prs_ifahead ahead;  // the `if` test evaluated ahead (writing a file changes no data)
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
        if (brk_poll()) {
            // An interrupt gives up the partial file, while a failed write leaves the loop and
            // lets close() erase it and report 699.
            out.file.discard();
            return break_rc;
        }
        if (!prs_ifobs(i))
            continue;
        write(i);
        if (out.failed)
            break;
    }
    // Also reached when no observation qualifies, which leaves a file with at most its heading or
    // dictionary.
    return out.close();
}

int open_output(text_out& out, const char* ext, bool replace)
{
    // fname_defext() works on the shared fname_buf, so the name is copied there first. The
    // completed name is then saved in out.name for a later error message.
    std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);
    if (int rc = fname_defext(ext))
        return rc;
    out.name = fname_buf;
    const int fd = out.file.open(fname_buf, FIO_WRITE | (replace ? FIO_REPLACE : 0));
    // A failed open returns the return code negated.
    if (fd < 0)
        return -fd;
    return 0;
}

}  // namespace

int cmd_outfile(int)
{
    if (int rc = prs_standard(output_syntax))
        return rc;
    const bool replace = prs_opt_find(false, 7, "replace") != 0;
    const bool runtogether = prs_opt_find(false, 11, "runtogether") != 0;
    outfile_opts o;
    // Options are looked up just where they have a meaning: comma, wide and quote are not asked
    // for with `dictionary`, nor is missing without `comma`.
    if (!runtogether) {
        o.dictionary = prs_opt_find(false, 1, "dictionary") != 0;
        if (!o.dictionary) {
            o.comma = prs_opt_find(false, 1, "comma") != 0;
            o.wide = prs_opt_find(false, 1, "wide") != 0;
            o.quote = prs_opt_onoff("quote", 1, 1) != 0;
        }
        o.label = prs_opt_onoff("label", 1, 1) != 0;
        const bool rjs = prs_opt_find(false, 3, "rjs") != 0;
        o.fjs = prs_opt_find(false, 3, "fjs") != 0;
        if (o.comma)
            o.missing = prs_opt_find(false, 1, "missing") != 0;
        if (int rc = prs_opt_check())
            return rc;
        if (rjs && o.fjs)
            return out_errline("options -rjs- and -fjs- may not be combined\n", 198);
        // Strings are right-justified by default under the older versions.
        o.rjs = rjs || (interp_state.version < 800 && !o.fjs);
    } else if (int rc = prs_opt_check()) {
        return rc;
    }
    // Checked before the output is opened, so a numeric variable in the list does not disturb an
    // existing file.
    if (runtogether) {
        for (int i = 0; i < prs_cmd.vl_count; ++i)
            if (!ds_isstrtype(var_type(prs_vl_var(i))))
                return err_msg(RC_TYPEMISMATCH);
    }
    std::vector<column> cols = columns(o.label && !runtogether);
    text_out out;
    if (int rc = open_output(out, o.dictionary ? "dct" : "raw", replace))
        return rc;
    // Declared before any number is written and alive until the command returns, so it covers all
    // the output.
    period_decimals periods;
    if (runtogether) {
        std::string line;
        return each_obs(out, [&](int obs) {
            line.clear();
            char s[DS_STRMAX + 1];
            for (const column& c : cols)
                line += ds_getstr(c.var, obs, s);
            out.line(line);
        });
    }
    // Must precede the observations, both for its place in the file and because it sets the
    // newline marks in cols.
    if (o.dictionary)
        write_dictionary(out, cols);
    std::string line;
    return each_obs(out, [&](int obs) { outfile_obs(out, cols, obs, o, line); });
}

// Writes one line per observation, with cells split by tabs or commas and neither padded nor
// wrapped. It shares the column list, the buffered output and the observation loop with outfile.
int cmd_outsheet(int)
{
    if (int rc = prs_standard(output_syntax))
        return rc;
    const bool comma = prs_opt_find(false, 1, "comma") != 0;
    const bool names = prs_opt_onoff("names", 1, 1) != 0;
    const bool label = prs_opt_onoff("label", 1, 1) != 0;
    const bool quote = prs_opt_onoff("quote", 1, 1) != 0;
    const bool replace = prs_opt_find(false, 7, "replace") != 0;
    if (int rc = prs_opt_check())
        return rc;
    const std::vector<column> cols = columns(label);
    text_out out;
    if (int rc = open_output(out, "out", replace))
        return rc;
    period_decimals periods;
    const char sep = comma ? ',' : '\t';
    if (names) {
        std::string head;
        for (std::size_t k = 0; k < cols.size(); ++k) {
            if (k > 0)
                head += sep;
            head += var_name(cols[k].var);
        }
        out.line(head);
    }
    std::string line;
    return each_obs(out, [&](int obs) {
        line.clear();
        char s[DS_STRMAX + 1];
        char lbl[128];
        for (std::size_t k = 0; k < cols.size(); ++k) {
            const column& c = cols[k];
            // The separator goes in before the cell is examined, so a blank cell keeps its place:
            // 1, missing and 3 give 1, two separators and 3.
            if (k > 0)
                line += sep;
            if (c.str) {
                if (quote)
                    line += '"';
                line += ds_getstr(c.var, obs, s);
                if (quote)
                    line += '"';
                continue;
            }
            const double v = ds_getnum(c.var, obs);
            // Narrower than blank_missing(): the other missing codes go on and are written by
            // label or by format.
            if (v == DS_MISSING)
                continue;
            if (c.table != nullptr && lbl_valuetext(c.table, v, lbl, sizeof lbl)) {
                if (quote)
                    line += '"';
                line += lbl;
                if (quote)
                    line += '"';
                continue;
            }
            nfmt_format(c.plain.c_str(), v);
            // The format pads numbers on the left, and the separators make that padding
            // unnecessary.
            line += lex_skipblanks(out_buf);
        }
        out.line(line);
    });
}
