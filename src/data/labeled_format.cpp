// Numbers shown through their value labels: the label of a value laid out in
// the width and justification of its display format, or the formatted
// number when the table does not label it (zanto/core/nfmt.h; the formats
// themselves are src/core/number_format.cpp).
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "zanto/data/dataset.h"
#include "zanto/data/labels.h"
#include "zanto/core/nfmt.h"
#include "zanto/output/print.h"

namespace {

constexpr int LABEL_MAX = 80;  // longest label text shown in place of a number

// The label of value in table (cut to LABEL_MAX characters); false when the
// table does not label the value.
bool find_label(const lbl_table* table, double value, char (&label)[LABEL_MAX + 1])
{
    if (!table)
        return false;
    label[0] = '\0';
    return lbl_valuetext(table, value, label, sizeof label);
}

// The signed width of the format as a string format: negative when it is
// left-justified, 9 when it is no format.
int signed_width(const char* fmt)
{
    nfmt_spec sp;
    if (nfmt_parse(fmt, NFMT_ANY + NFMT_CENTRE, &sp) != 0)
        return 9;
    return sp.just * (sp.width + sp.extra);
}

// Lays text out in a string format of signed width n, into the shared
// formatting buffer.
void put_padded(std::string_view text, int n)
{
    std::string t;
    const int len = static_cast<int>(text.size());
    if (n > len)
        t.append(static_cast<std::size_t>(n - len), ' ');
    t.append(text);
    if (-n > len)
        t.append(static_cast<std::size_t>(-n - len), ' ');
    if (t.size() >= sizeof out_buf)
        t.resize(sizeof out_buf - 1);
    std::memcpy(out_buf, t.c_str(), t.size() + 1);
}

}  // namespace

void nfmt_formatlbl(const char* fmt, double value, const lbl_table* table)
{
    char label[LABEL_MAX + 1];
    if (!find_label(table, value, label)) {
        nfmt_format(fmt, value);
        return;
    }
    const int n = signed_width(fmt);
    // A right-justified format no wider than a label cuts the label to its width.
    if (n >= 1 && n <= LABEL_MAX)
        label[std::min(std::strlen(label), std::size_t(n))] = '\0';
    put_padded(label, n);
}

void nfmt_formatlblto(const char* fmt, double value, const lbl_table* table, std::string& out)
{
    out_bufguard keep;
    nfmt_formatlbl(fmt, value, table);
    out.assign(out_buf);
}

int nfmt_printlbl(const char* fmt, double value, const lbl_table* table)
{
    nfmt_formatlbl(fmt, value, table);
    return out_fmtbuf();
}

int nfmt_printcell(const char* fmt, double value, const lbl_table* table, int cellwidth)
{
    cellwidth = std::clamp(cellwidth, 0, NFMT_MAXWIDTH);
    char label[LABEL_MAX + 1];
    if (find_label(table, value, label)) {
        label[std::min(std::strlen(label), std::size_t(cellwidth))] = '\0';
        put_padded(label, cellwidth);
    } else {
        std::string text;
        nfmt_formatto(fmt, value, text);
        put_padded(text, cellwidth);
    }
    return out_fmtbuf();
}

void nfmt_widenlabeled(int first, int last)
{
    first = std::max(first, 1);
    last = std::min(last, ds_nvar());
    for (int v = first; v <= last; ++v) {
        if (!ds_isnumtype(var_type(v)) || ds_vartab.lbl[v - 1][0] == '\0')
            continue;
        const lbl_table* t = lbl_find(ds_vartab.lbl[v - 1]);
        if (!t)
            continue;
        const int len = lbl_maxtextlen(t);
        if (len > 0)
            nfmt_widen(ds_vartab.fmt[v - 1], len);
    }
}
