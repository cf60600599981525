// The Data Editor's clipboard: copying a block of cells as tab-separated
// text, and pasting, which stores the clipboard's cells one by one through
// the back end (quiet transactions: no echo, refused strings counted).
#include <algorithm>
#include <string>

#include "zanto/platform/clipboard.h"
#include "zanto/datafiles/dataeditor.h"
#include "zanto/data/dataset.h"
#include "zanto/dataeditor/dedit.h"
#include "zanto/dataeditor/dedit_grid.h"
#include "zanto/frontend/frontend.h"
#include "zanto/data/labels.h"
#include "zanto/core/nfmt.h"

namespace {

// The editor the paste of delimited text writes through.
class backend_editor final : public dedit_editor {
public:
    // The leading :: names the global function; without it the call would find this member again
    // and recurse without end.
    int dedit_rowobs(int row) override { return ::dedit_rowobs(row); }
    int dedit_colvar(int col) override { return ::dedit_colvar(col); }
    // The unnamed row argument is dropped: dedit_pastecell gets the observation instead, and its
    // result is passed back unchanged.
    int dedit_setcell(int col, int, int obs, int* outcome, const char* oldtext, const char* newtext) override
    {
        return dedit_pastecell(col, obs, outcome, oldtext, newtext);
    }
    void dedit_notechange(int flags) override { dedit_pasterefresh(flags); }
    void win_msgbox(int kind, const char* l1, const char* l2, const char* l3, const char* l4) override
    {
        ::win_msgbox(unsigned(kind), l1 ? l1 : "", l2 ? l2 : "", l3 ? l3 : "", l4 ? l4 : "");
    }
};

std::string trim(std::string s)
{
    // Strips blanks only, so tabs stay. A string of nothing but blanks has to return early,
    // because b would be npos and no valid start for substr.
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return std::string();
    const std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// A numeric display format made plain: no thousands separators, no leading
// zeros, not left-justified.
std::string plain_format(const char* fmt)
{
    std::string f = fmt;
    f.erase(std::remove(f.begin(), f.end(), 'c'), f.end());
    // The dash goes before the zero is looked for, since both tests look at the place right after
    // the percent sign: "%-09.2fc" becomes "%-09.2f", then "%09.2f", then "%9.2f".
    if (f.size() > 1 && f[1] == '-')
        f.erase(1, 1);
    if (f.size() > 1 && f[1] == '0')
        f.erase(1, 1);
    return f;
}

}  // namespace

dedit_editor& dedit_pasteeditor()
{
    static backend_editor editor;
    return editor;
}

// A variable or observation out of range yields an empty string, so a block that reaches past the
// data still keeps its tabs in dedit_blocktext. A number whose text trims to "." comes out empty
// as well.
std::string dedit_copytext(int var, int obs)
{
    if (var < 1 || var > ds_nvar() || obs < 1 || obs > ds_nobs())
        return std::string();
    if (ds_isstrtype(var_type(var))) {
        char buf[DS_STRMAX + 2];
        return trim(ds_getstr(var, obs, buf));
    }
    const std::string fmt = plain_format(ds_vartab.fmt[var - 1]);
    const lbl_table* t = nullptr;
    if (win_state.edit_labels && ds_vartab.lbl[var - 1][0] != '\0')
        t = lbl_find(ds_vartab.lbl[var - 1]);
    std::string out;
    if (t)
        nfmt_formatlblto(fmt.c_str(), ds_getnum(var, obs), t, out);
    else
        nfmt_formatto(fmt.c_str(), ds_getnum(var, obs), out);
    out = trim(out);
    return out == "." ? std::string() : out;
}

// With names on, columns a and b over two rows give "a\tb\r\n1\t2\r\n3\t4\r\n": tabs stand between
// cells, and the last line ends in \r\n too.
std::string dedit_blocktext(int first_col, int first_row, int last_col, int last_row)
{
    std::string text;
    if (win_state.edit_vnames) {
        for (int c = first_col; c <= last_col; ++c) {
            const int v = dedit_colvar(c);
            if (c > first_col)
                text += '\t';
            if (v >= 1 && v <= ds_nvar())
                text += var_name(v);
        }
        text += "\r\n";
    }
    for (int r = first_row; r <= last_row; ++r) {
        const int obs = dedit_rowobs(r);
        for (int c = first_col; c <= last_col; ++c) {
            if (c > first_col)
                text += '\t';
            text += dedit_copytext(dedit_colvar(c), obs);
        }
        text += "\r\n";
    }
    return text;
}

void dedit_copyblock(int first_col, int first_row, int last_col, int last_row)
{
    clip_settext(dedit_blocktext(first_col, first_row, last_col, last_row));
}

// sheet_paste takes the column one lower than the grid's 1-based number, while the row goes
// through as it is: grid column 3, row 5 is passed as 2 and 5.
int dedit_pasteblock(int col, int row) { return sheet_paste(col - 1, row, dedit_pasteeditor()); }
