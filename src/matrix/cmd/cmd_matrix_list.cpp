// Showing matrices: matrix list (a matrix with its names in panels that fit
// the line width; the lower triangle of a symmetric one) and matrix dir.
#include <algorithm>
#include <cstring>
#include <string>

#include "matrix_cmd.h"
#include "matrix_private.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/matrix_cmd/matrix_cmd.h"

namespace {

// Strips blanks at both ends and no other white space. Text that is empty or all blanks comes back
// as "", which the early return needs because there is no first position to cut from.
std::string trimmed(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Pads on the left up to width and cuts nothing: text already that long comes back whole, so a
// column too narrow for its text is pushed out of line rather than shortened.
std::string rjust(const std::string& s, int width)
{
    return static_cast<int>(s.size()) >= width ? s : std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

// Formats v and drops the padding the format adds, so that widths are measured on the visible
// characters: 1 in "%10.0g" counts as one column, not ten.
std::string formatted(const char* format, double v)
{
    std::string t;
    nfmt_formatto(format, v, t);
    return trimmed(t);
}

int print_in(unsigned char cls, const std::string& text) { return out_textin(cls, text); }

}  // namespace

// Width of the widest element, found by formatting the whole matrix once. Cells that mat_print
// later leaves out, such as the upper triangle, count too, so a column can be wider than anything
// shown in it.
int mat_fmtwidth(const mat_desc* d, const char* format)
{
    int w = 0;
    for (int i = 0; i < d->rows; ++i)
        for (int j = 0; j < d->cols; ++j)
            w = std::max(w, static_cast<int>(formatted(format, mat_get(d, i, j)).size()));
    return w;
}

// headref is the matrix named in the header and nameref the one whose row and column names are
// read. They differ when the numbers sit in a scratch matrix but are shown under the name the user
// typed.
int mat_print(const char* title, const char* format, const char* headref, const char* nameref, const mat_desc* d,
              bool header, bool names, bool blank, bool half, bool dotz)
{
    out_classguard g;
    const int rows = d->rows, cols = d->cols;
    const auto rn = mat_tagstripe(nameref, MAT_ROWS);
    const auto cn = mat_tagstripe(nameref, MAT_COLS);
    int b = 0;
    // With names off b stays 0, so the panels gain the room the row names would take.
    if (names)
        mat_stripewidths(rn.data(), rows, nullptr, nullptr, nullptr, &b);
    int ceq = 0, cop = 0, cname = 0;
    mat_stripewidths(cn.data(), cols, &ceq, &cop, &cname, nullptr);
    // Each column must hold the widest number, the widest column name, and the equation and
    // operator texts with one more place for their ":" or ".". The column names count here even
    // when names are off.
    const int c = std::max({mat_fmtwidth(d, format), cname, ceq ? ceq + 1 : 0, cop ? cop + 1 : 0});
    // Each column takes c + 2 places with its two leading blanks. The 1 taken off leaves room for
    // the ":" or "." that hangs past the last column. With linesize 80, b = 6 and c = 9 this gives
    // 73 / 11 = 6 columns a panel.
    int per = (settings.linesize - b - 1) / (c + 2);
    // At least one column a panel, however wide: with per at 0 the panel loop below would not
    // advance.
    if (per < 1)
        per = 1;
    const bool sym = half && mat_issym_desc(d);
    const double dotzval = math_missingcode(26);

    // Every line below prints through print_in in its own class (a matrix
    // has a row and a column at least).
    if (blank)
        if (int rc = out_nlin(OUT_TEXT))
            return rc;
    if (header) {
        // The word depends on the matrix alone, so it appears even when half is off and the full
        // matrix is printed.
        std::string h = (mat_issym_desc(d) ? "symmetric " : "") + mat_refname(headref) + "[" + std::to_string(rows) +
                        "," + std::to_string(cols) + "]";
        if (title && *title)
            h += std::string(":  ") + title;
        print_in(OUT_TEXT, h);
        if (int rc = out_nl())
            return rc;
    }
    for (int p0 = 0; p0 < cols; p0 += per) {
        const int p1 = std::min(cols, p0 + per);
        // A blank line parts the panels, except for a single row without names, whose panels
        // follow one another as plain wrapped lines.
        if (p0 > 0 && (rows > 1 || names)) {
            if (int rc = out_nlin(OUT_TEXT))
                return rc;
        }
        if (names) {
            auto line = [&](int indent, auto text) {
                std::string s(static_cast<std::size_t>(indent), ' ');
                for (int j = p0; j < p1; ++j)
                    s += "  " + rjust(text(cn[static_cast<std::size_t>(j)]), c);
                print_in(OUT_TEXT, s);
                return out_nl();
            };
            // Indented one place more than the numbers, so the ":" hangs past the right edge. With
            // b = 6 and c = 9 numbers end in column 17 and the ":" stands in column 18, leaving
            // the text itself flush with the digits.
            if (ceq)
                if (int rc = line(b + 1, [&](const mat_stripe& e) {
                        const std::string t = e.eqtext();
                        return t.empty() ? t : t + ":";
                    }))
                    return rc;
            if (cop)
                if (int rc = line(b + 1, [&](const mat_stripe& e) {
                        const std::string t = e.optext();
                        return t.empty() ? t : t + ".";
                    }))
                    return rc;
            if (cname)
                if (int rc = line(b, [&](const mat_stripe& e) { return e.nametext(); }))
                    return rc;
        }
        // For a symmetric matrix the rows above p0 have nothing but upper-triangle cells in this
        // panel, so they are skipped.
        for (int i = sym ? p0 : 0; i < rows; ++i) {
            if (names)
                print_in(OUT_TEXT, rjust(mat_stripe_full(rn[static_cast<std::size_t>(i)]), b));
            std::string s;
            // Stops after the diagonal: in a panel starting at column 6, row 7 shows columns 6 and
            // 7.
            const int last = sym ? std::min(p1, i + 1) : p1;
            for (int j = p0; j < last; ++j) {
                const double v = mat_get(d, i, j);
                // A suppressed cell is still padded to c, which keeps the cells after it in their
                // columns.
                s += "  " + rjust(!dotz && v == dotzval ? std::string() : formatted(format, v), c);
            }
            print_in(OUT_RESULT, s);
            if (int rc = out_nl())
                return rc;
        }
    }
    return 0;
}

int cmd_matrix_list(int)
{
    char tag[34];
    if (int rc = mat_parseref(tag, 1))
        return rc;
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    char title[512] = {};
    char format[64] = {};
    prs_opt_string("title", 1, title, sizeof title);
    prs_opt_string("format", 1, format, sizeof format);
    const bool header = prs_opt_onoff("header", 1, 1);
    const bool names = prs_opt_onoff("names", 1, 1);
    const bool blank = prs_opt_onoff("blank", 1, 1);
    const bool half = prs_opt_onoff("half", 2, 1);
    const bool dotz = prs_opt_onoff("dotz", 4, 1);
    if (int rc = prs_opt_check())
        return rc;
    // A blank format option falls back to the default; any other must parse as a numeric format
    // before it reaches the printing code.
    std::string fmt = trimmed(format);
    if (fmt.empty())
        fmt = "%10.0g";
    else if (nfmt_parse(fmt.c_str(), NFMT_NUMERIC, nullptr) != 0)
        return err_msg(RC_BADFORMAT);
    mat_desc d;
    mat_state.curns = mat_ns(tag);
    // The first character of tag tells the kind of reference and the name starts at tag + 1. A
    // matrix that opens but has no rows or columns is treated like one not found.
    if (mat_open(tag + 1, &d) && d.rows > 0 && d.cols > 0)
        return mat_print(title, fmt.c_str(), tag, tag, &d, header, names, blank, half, dotz);
    if (tag[0] == 'e' && (std::strcmp(tag + 1, "b") == 0 || std::strcmp(tag + 1, "V") == 0)) {
        mat_work w;
        if (int rc = w.alloc())
            return rc;
        if (int rc = mat_getest(tag[1] == 'b' ? "_b" : "VCE", w.get()))
            return rc;
        char scratch[34];
        mat_tagname(scratch, "<mat1>", 'm');
        // The scratch matrix is opened in the user name space, so the name space chosen for tag
        // above has to be replaced first.
        mat_state.curns = MAT_NS_USER;
        mat_open("<mat1>", &d);
        // The code is kept rather than returned at once, so that the scratch matrix is dropped
        // even when printing stops early.
        const int rc = mat_print(title, fmt.c_str(), tag, scratch, &d, header, names, blank, half, dotz);
        mat_droptag(scratch);
        return rc;
    }
    return mat_refnotfound(tag);
}

int cmd_matrix_dir(int)
{
    if (tok_next(tok_delims_std)[0] != '\0')
        return err_msg(RC_SYNTAX);
    out_classguard g(OUT_RESULT);
    char name[40];
    int kind = 0;
    for (void* p = nobj_next(nullptr, name, MAT_NS_USER, &kind); p; p = nobj_next(p, name, MAT_NS_USER, &kind)) {
        const mat_hdr* h = static_cast<const mat_hdr*>(p);
        // An object too small to hold a matrix header has no dimensions to read, so it is passed
        // over.
        if (nobj_used(p) < static_cast<int>(sizeof(mat_hdr)))
            continue;
        if (int rc =
                out_text("    " + rjust(name, 9) + "[" + std::to_string(h->rows) + "," + std::to_string(h->cols) + "]"))
            return rc;
        if (int rc = out_nl())
            return rc;
    }
    return 0;
}
