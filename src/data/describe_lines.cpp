// The line printers of `describe`, shared by the description of the dataset
// in memory and of a dataset file (describe using): header lines with counts,
// the column heading and one row per variable.
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/data/dataset.h"
#include "zanto/core/nfmt.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/textwrap.h"
#include "zanto/data/varlabels.h"

namespace {

// Prints the parts of a dataset description: a counted line for the header, the heading of the
// columns, and one row per variable. Each printer writes straight to the output in fixed columns,
// and long notes and labels go through one wrapping routine that continues them on indented lines.
// Heading and rows share a mode number, which must be the same in both for the columns to agree.
std::string commas(double v, int width)
{
    std::string s;
    char fmt[16];
    std::snprintf(fmt, sizeof fmt, "%%%d.0fc", width);
    nfmt_formatto(fmt, v, s);
    if (int(s.size()) < width)
        s.insert(0, std::size_t(width) - s.size(), ' ');
    return s;
}

// The text wrapped into pieces of at most 31 characters in output class cls:
// the first printed where the caller stands, each further one on a new line
// after 48 blanks.
void print_wrapped(unsigned char cls, const std::string& text)
{
    char piece[256];
    for (int k = 1;; ++k) {
        // Pieces are numbered from 1, and an empty one marks the end, so empty text prints
        // nothing. Callers wrap only text longer than 32 characters, and 32 still goes on one
        // line.
        tab_textpiece(piece, sizeof piece, k, 31, text.c_str(), true);
        if (piece[0] == 0)
            break;
        if (k > 1) {
            out_nl();
            out_spaces(48);
        }
        out_textin(cls, piece);
    }
}

}  // namespace

// The label is printed as given, without padding, so the numbers line up only if the callers'
// labels are equally wide. A null note leaves its column out.
void ds_descline(const char* label, double value, bool showmax, double maxvalue, const char* note)
{
    out_classguard keep;
    out_textin(OUT_TEXT, label);
    out_textin(OUT_RESULT, commas(value, 14));
    if (showmax) {
        out_textin(OUT_TEXT, " (max=" + commas(maxvalue, 13) + ")");
    }
    if (note) {
        const bool star = note[0] == '*';
        // The maximum takes 6 + 13 + 1 = 20 columns, so 6 blanks after it and 26 without it start
        // the note in the same place. A leading asterisk moves the note two columns left and
        // prints it as plain text rather than as a result.
        int pad = showmax ? 6 : 26;
        if (star)
            pad -= 2;
        out_spacesin(OUT_TEXT, pad);
        const unsigned char cls = star ? OUT_TEXT : OUT_RESULT;
        if (std::strlen(note) > 32)
            print_wrapped(cls, note);
        else
            out_textin(cls, note);
    }
    out_nl();
}

// Mode 1 is the layout with variable numbers; the other modes share the second heading.
void ds_deschead(int mode)
{
    out_classguard keep(OUT_TEXT);
    if (mode == 1) {
        out_text("    variable  storage  display     value");
        out_nl();
        out_text("      name      type   format      label      variable label");
    } else {
        out_text("              storage  display     value");
        out_nl();
        out_text("variable name   type   format      label      variable label");
    }
    out_nl();
    out_qtx("{hline 79}");
    out_nl();
}

// Mode 1 prints the number and the name shortened to 8 characters, mode 2 the full name, and any
// other mode the name shortened to 15. The value returned is that of the final out_nl.
int ds_descrow(int mode, int number, const char* name, int type, const char* fmt, const char* lblname,
               const char* varlabel, bool hasnotes)
{
    out_classguard keep;
    char buf[96];
    if (mode == 1) {
        std::snprintf(buf, sizeof buf, "%5d. ", number);
        out_textin(OUT_TEXT, buf);
        std::snprintf(buf, sizeof buf, "%-9s", prs_varname_abbrev(name, 8));
        out_textin(OUT_RESULT, buf);
    } else if (mode == 2) {
        if (std::strlen(name) <= 15) {
            std::snprintf(buf, sizeof buf, "%-15s", name);
            out_textin(OUT_RESULT, buf);
        } else {
            // A name too long for its column takes a line of its own, and 15 blanks bring the row
            // back to where the storage type begins.
            out_textin(OUT_RESULT, name);
            out_nl();
            out_spaces(15);
        }
    } else {
        std::snprintf(buf, sizeof buf, "%-15s", prs_varname_abbrev(name, 15));
        out_textin(OUT_RESULT, buf);
    }
    std::snprintf(buf, sizeof buf, " %-6s %-11s ", var_typename(type), fmt);
    out_textin(OUT_TEXT, buf);
    if (std::strlen(lblname) < 9) {
        std::snprintf(buf, sizeof buf, "%-9s", lblname);
        out_text(buf);
    } else {
        out_text(lblname);
        out_nl();
        // In the rows without numbers, 15 for the name, 20 for type and format and 9 for the value
        // label make 44, so the note mark falls in its usual column.
        out_spaces(44);
    }
    out_text(hasnotes ? "* " : "  ");
    if (std::strlen(varlabel) > 32)
        print_wrapped(OUT_RESULT, varlabel);
    else
        out_textin(OUT_RESULT, varlabel);
    return out_nl();
}
