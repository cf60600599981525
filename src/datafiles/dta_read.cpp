// Reading dataset files of releases 102 to 108 and 110 to 113 into the
// dataset in memory.
//
// The reader takes every section in one or a few reads and checks each count
// and length from the file before it uses it: a damaged file ends the read
// with "is corrupt" (688) or "not Zanto format" (610) and an empty dataset.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/chars.h"
#include "zanto/datamgmt.h"
#include "zanto/dataset.h"
#include "zanto/dtafile.h"
#include "zanto/expr.h"
#include "zanto/fileio.h"
#include "zanto/labels.h"
#include "zanto/macros.h"
#include "zanto/nfmt.h"
#include "zanto/nobj.h"
#include "zanto/parse.h"
#include "zanto/paths.h"
#include "zanto/print.h"
#include "zanto/rc.h"
#include "dta_private.h"

using namespace dta_detail;

namespace {

constexpr std::uint64_t OLD_DOUBLE_MISSING = 0x54C0000000000000ull;   // 2^333
constexpr int OLD_LABEL_MAX = 500;

void text_line(const std::string& s)
{
    out_class = OUT_TEXT;
    out_text(s);
    out_nl();
}

// The value-label tables in the table layout (releases 106 and later).
int read_tables(dta_src& in, const dta_header& h, const layout& L, bool attachedonly)
{
    const bool swap = needswap(h);
    std::vector<std::string> toolong;
    for (;;) {
        unsigned char head[4];
        if (!in.exact(head, 4)) break;
        const std::int32_t n = get32(head, swap);
        if (n <= 0) break;
        unsigned char namefield[36] = {};
        if (!in.exact(namefield, std::size_t(L.lblnamefield))) break;
        char name[34];
        copytext(name, sizeof name, namefield, std::size_t(L.lblnamefield - 3));
        // The largest sound table: 65,536 entries of 8 bytes and their texts.
        if (n < 8 || n > 8 + 8 * LBL_MAXENTRIES + 81 * LBL_MAXENTRIES) return corrupt();
        std::vector<unsigned char> block(static_cast<std::size_t>(n));
        if (!in.exact(block.data(), block.size())) return corrupt();
        if (swap) {
            fio_byteswap(block.data(), 4);
            fio_byteswap(block.data() + 4, 4);
            std::int32_t cnt;
            std::memcpy(&cnt, block.data(), 4);
            if (cnt < 0 || 8 + 8 * std::size_t(cnt) > block.size()) return corrupt();
            for (std::size_t k = 0; k < 2 * std::size_t(cnt); ++k) fio_byteswap(block.data() + 8 + 4 * k, 4);
        }
        bool wanted = !attachedonly;
        for (int v = 1; !wanted && v <= ds_nvar(); ++v)
            wanted = std::strcmp(ds_vartab.lbl[v - 1], name) == 0;
        if (!wanted) continue;
        if (lbl_find(name)) {
            text_line(std::string("(label ") + name + " already defined)");
            continue;
        }
        if (!lbl_validate(block.data(), block.size())) return corrupt();
        lbl_table* t = lbl_fromblock(name, block.data(), block.size());
        if (!t) {
            if (lbl_lasterror() == 688) return corrupt();
            out_class = OUT_ERROR;
            out_text(std::string("above message refers to value label ") + name + "; value label not loaded");
            out_nl();
            continue;
        }
        if (lbl_maxtextlen(t) > DS_STRUSER) {
            out_class = OUT_TEXT;
            out_text(std::string("{p 0 13}value label\n") + name + "\ncontains labels longer than 80 characters{p_end}");
            out_nl();
            nobj_free(t);
            toolong.push_back(name);
        }
    }
    if (!toolong.empty()) {
        const bool many = toolong.size() > 1;
        out_class = OUT_TEXT;
        out_text(std::string("{p 4 4}The maximum length of strings in this version of Zanto is 80.\nThe value label") +
                 (many ? "s" : "") + " mentioned " + (many ? "were" : "was") + " not loaded.{p_end}");
        out_nl();
    }
    return 0;
}

// The value-label tables in the old layout (releases 102 to 105).
int read_oldtables(dta_src& in, const dta_header& h, bool attachedonly)
{
    const bool swap = needswap(h);
    for (;;) {
        unsigned char head[12];
        if (!in.exact(head, 12)) break;
        const int k = get16(head, swap);
        char name[11];
        copytext(name, sizeof name, head + 2, 10);
        if (k < 0 || k > OLD_LABEL_MAX) return corrupt();
        std::vector<unsigned char> raw(std::size_t(k) * 10);
        if (!in.exact(raw.data(), raw.size())) return corrupt();
        std::vector<std::int16_t> values(static_cast<std::size_t>(k));
        for (int j = 0; j < k; ++j) values[std::size_t(j)] = get16(raw.data() + 2 * j, swap);
        std::vector<char> texts(std::size_t(k) * 8 + 8);
        if (k > 0) std::memcpy(texts.data(), raw.data() + 2 * std::size_t(k), std::size_t(k) * 8);
        bool wanted = !attachedonly;
        for (int v = 1; !wanted && v <= ds_nvar(); ++v)
            wanted = std::strcmp(ds_vartab.lbl[v - 1], name) == 0;
        if (!wanted) continue;
        if (lbl_find(name)) {
            text_line(std::string("(label ") + name + " already defined)");
            continue;
        }
        if (k == 0) continue;
        if (lbl_fromold(name, k, values.data(), reinterpret_cast<const char(*)[8]>(texts.data()))) {
            out_class = OUT_ERROR;
            out_text(std::string("above message refers to value label ") + name + "; value label not loaded");
            out_nl();
        }
    }
    return 0;
}

// The characteristic records, each set as read.
int read_chars(dta_src& in, const dta_header& h, const layout& L)
{
    if (!L.chars) return 0;
    const bool swap = needswap(h);
    std::vector<unsigned char> body(DTA_CHARBUF);
    for (;;) {
        unsigned char head[5];
        if (!in.exact(head, std::size_t(L.charhead))) return corrupt();
        const int type = head[0];
        const std::int32_t len = L.charhead == 5 ? get32(head + 1, swap) : get16(head + 1, swap);
        if (type == 0) return 0;
        if (len < 0 || len > DTA_CHARBUF - L.charhead) return corrupt();
        if (!in.exact(body.data(), std::size_t(len))) return corrupt();
        if (type != 1) continue;
        if (len < 2 * L.charname) return corrupt();
        char owner[34], name[34];
        copytext(owner, sizeof owner, body.data(), std::size_t(L.charname));
        copytext(name, sizeof name, body.data() + L.charname, std::size_t(L.charname));
        const std::size_t tlen = std::size_t(len - 2 * L.charname);
        if (tlen == 0) continue;
        if (int rc = ds_charsetn(owner, name, reinterpret_cast<const char*>(body.data()) + 2 * L.charname, tlen))
            return rc;
    }
}

bool in_sortlist(int v)
{
    for (int k = 0; ds_vartab.srt[k]; ++k)
        if (ds_vartab.srt[k] == v) return true;
    return false;
}

// Releases 107 and earlier store the missing double as 2^333.
void repair_olddoubles()
{
    bool sortedhit = false;
    for (int v = 1; v <= ds_nvar(); ++v) {
        if (var_type(v) != DS_OLDDOUBLE) continue;
        bool hit = false;
        for (int i = 1; i <= ds_nobs(); ++i) {
            unsigned char* p = ds_celladdr(v, i);
            std::uint64_t bits;
            std::memcpy(&bits, p, 8);
            if (bits == OLD_DOUBLE_MISSING) {
                ds_putnum_old(DS_OLDDOUBLE, p, DS_MISSING);
                hit = true;
            }
        }
        if (hit && in_sortlist(v)) sortedhit = true;
    }
    if (!sortedhit) return;
    std::string msg = "Warning:  old-format data was sorted by ";
    for (int k = 0; ds_vartab.srt[k]; ++k) {
        msg += var_name(ds_vartab.srt[k]);
        msg += ' ';
    }
    text_line(msg);
    text_line("          due to changes in Zanto, the sort information had to be cleared");
    text_line("          in this case; you must reissue the sort command if you care");
    ds_vartab.srt[0] = 0;
}

// Releases 106 and earlier allowed "." in names.
void repair_names()
{
    static const char candidates[] = "_1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int v = 1; v <= ds_nvar(); ++v) {
        const char* old = var_name(v);
        if (!std::strchr(old, '.')) continue;
        for (const char* c = candidates; *c; ++c) {
            std::string cand = old;
            std::replace(cand.begin(), cand.end(), '.', *c);
            if (var_find(cand.c_str()) != 0) continue;
            text_line(std::string("Warning:  renamed ") + old + " to " + cand);
            const std::string oldname = old;
            if (var_rename(v, cand.c_str()) != 0) std::snprintf(ds_vartab.varlist[v - 1], 33, "%s", cand.c_str());
            (void)oldname;
            break;
        }
    }
    ds_obsarea.changed = false;
}

int fail(int rc)
{
    ds_clear(true);
    return rc;
}

}  // namespace

int dta_detail::read_labels(dta_src& in, const dta_header& h, bool attachedonly)
{
    const layout L = layout_of(h.release);
    return L.oldlabels ? read_oldtables(in, h, attachedonly) : read_tables(in, h, L, attachedonly);
}

int dta_read(dta_src& in, const dta_loadopts& opts)
{
    dta_header h;
    if (int rc = dta_readheader(in, h)) return rc;
    ds_clear(true);
    const layout L = layout_of(h.release);
    const bool swap = needswap(h);
    const int nvar = h.nvar;
    const int nobs = h.nobs;
    if (nvar > ds_maxvars()) return fail(err_msg(900));

    // Type list.
    std::vector<unsigned char> types(static_cast<std::size_t>(nvar));
    if (!in.exact(types.data(), types.size())) return fail(corrupt());
    std::size_t width = 0;
    for (auto& t : types) {
        int code = L.letters ? typecode_fromletter(t) : t;
        if (code >= 1 && code <= DS_STRMAX) {
            if (code > DS_STRUSER) {
                out_class = OUT_ERROR;
                out_text("data contains strings longer than 80 characters");
                out_nl();
                return fail(459);
            }
        } else if (code < DS_BYTE) {
            return fail(corrupt());
        } else if (L.oldmissing) {
            code -= 5;
        }
        t = std::uint8_t(code);
        width += std::size_t(ds_typewidth(code));
    }
    for (int v = 0; v < nvar; ++v)
        if (int rc = var_addslot(types[std::size_t(v)])) return fail(rc);

    // Descriptors.
    auto readfields = [&](int fieldwidth, std::vector<unsigned char>& buf) {
        buf.assign(std::size_t(nvar) * std::size_t(fieldwidth), 0);
        return in.exact(buf.data(), buf.size());
    };
    std::vector<unsigned char> buf;
    if (!readfields(L.name, buf)) return fail(corrupt());
    for (int v = 0; v < nvar; ++v) {
        copytext(ds_vartab.varlist[v], 33, buf.data() + std::size_t(v) * std::size_t(L.name), std::size_t(L.name));
        if (!ds_vartab.varlist[v][0]) return fail(corrupt());
    }
    std::vector<unsigned char> srt(std::size_t(nvar + 1) * 2);
    if (!in.exact(srt.data(), srt.size())) return fail(corrupt());
    int ns = 0;
    for (int k = 0; k < nvar; ++k) {
        const int e = get16(srt.data() + 2 * k, swap);
        if (e <= 0 || e > nvar) break;
        ds_vartab.srt[ns++] = std::uint16_t(e);
    }
    ds_vartab.srt[ns] = 0;
    if (!readfields(L.fmt, buf)) return fail(corrupt());
    for (int v = 0; v < nvar; ++v) {
        char* f = ds_vartab.fmt[v];
        copytext(f, 12, buf.data() + std::size_t(v) * std::size_t(L.fmt), std::size_t(L.fmt));
        const int mode = ds_isstrtype(types[std::size_t(v)]) ? NFMT_STRING : NFMT_NUMERIC;
        if (nfmt_parse(f, mode + NFMT_CENTRE * (mode == NFMT_STRING), nullptr) != 0)
            var_defaultformat(types[std::size_t(v)], f);
    }
    if (!readfields(L.lblname, buf)) return fail(corrupt());
    for (int v = 0; v < nvar; ++v)
        copytext(ds_vartab.lbl[v], 33, buf.data() + std::size_t(v) * std::size_t(L.lblname), std::size_t(L.lblname));
    ds_recalcoffsets();
    if (!readfields(L.varlab, buf)) return fail(corrupt());
    for (int v = 0; v < nvar; ++v) {
        char text[82];
        copytext(text, sizeof text, buf.data() + std::size_t(v) * std::size_t(L.varlab), std::size_t(L.varlab));
        while (void* p = nobj_find(ds_vartab.varlist[v], NOBJ_VARLABEL, nullptr)) nobj_free(p);
        if (text[0]) {
            const std::size_t n = std::strlen(text) + 1;
            if (!nobj_put(ds_vartab.varlist[v], NOBJ_VARLABEL, int(n), text, n)) return fail(err_msg(950));
        }
    }
    if (int rc = read_chars(in, h, L)) return fail(rc);

    // Data.
    ds_obsarea_t& a = ds_obsarea;
    if (nobs >= a.mobs) {
        const int rc = ds_growobs(nobs + 1 - a.mobs);
        if (nobs >= a.mobs) return fail(err_msg(rc ? rc : 901));
    }
    if (width > std::size_t(a.lrecl)) return fail(err_msg(1000));
    std::vector<std::pair<std::uint32_t, int>> numcells;   // offset, width of cells to swap
    if (swap)
        for (int v = 0; v < nvar; ++v)
            if (ds_isnumtype(types[std::size_t(v)]) && ds_typewidth(types[std::size_t(v)]) > 1)
                numcells.emplace_back(std::uint32_t(ds_vartab.mapi[v]), ds_typewidth(types[std::size_t(v)]));
    if (width > 0 && nobs > 0) {
        const std::size_t b = 2 * width < 24000 ? 24000 / width : 2;
        std::vector<unsigned char> block(b * width + 2);
        int i = 0;
        while (i < nobs) {
            const std::size_t k = std::min<std::size_t>(b, std::size_t(nobs - i));
            if (!in.exact(block.data(), k * width)) return fail(corrupt());
            for (std::size_t j = 0; j < k; ++j) {
                unsigned char* rec = block.data() + j * width;
                for (const auto& [off, w] : numcells) fio_byteswap(rec + off, w);
                ds_putrecord(rec, ++i, int(width));
            }
        }
    }
    a.nobs = nobs;
    a.nvar_committed = a.nvar;

    if (opts.labels) {
        const int rc = L.oldlabels ? read_oldtables(in, h, false) : read_tables(in, h, L, false);
        if (rc) return fail(rc);
    }
    std::snprintf(a.datalabel, sizeof a.datalabel, "%s", h.datalabel);
    if (h.release <= 107) repair_olddoubles();
    if (h.release <= 106) repair_names();
    if (L.oldmissing)
        if (int rc = ds_upgradetypes()) return fail(rc);
    a.changed = false;
    if (a.datalabel[0]) text_line(std::string("(") + a.datalabel + ")");
    mac_set("S_FNDATE", h.timestamp);
    return 0;
}

namespace {

// Keeps the observations for which keep[i-1] is set, in their order.
void keep_observations(const std::vector<char>& keep)
{
    ds_obsarea_t& a = ds_obsarea;
    std::vector<std::uint32_t> kept, gone;
    for (int i = 0; i < a.nobs; ++i) (keep[std::size_t(i)] ? kept : gone).push_back(a.index[i]);
    std::copy(kept.begin(), kept.end(), a.index);
    std::copy(gone.begin(), gone.end(), a.index + kept.size());
    a.nobs = int(kept.size());
}

// Drops the value-label tables that no variable carries.
void drop_unattached_labels()
{
    char name[40];
    int len = 0;
    std::vector<std::string> drop;
    for (void* p = nobj_next(nullptr, name, NOBJ_VALLABEL, &len); p; p = nobj_next(p, name, NOBJ_VALLABEL, &len)) {
        bool used = false;
        for (int v = 1; !used && v <= ds_nvar(); ++v) used = std::strcmp(ds_vartab.lbl[v - 1], name) == 0;
        if (!used) drop.push_back(name);
    }
    for (const auto& n : drop)
        if (void* p = nobj_find(n.c_str(), NOBJ_VALLABEL, nullptr)) nobj_free(p);
}

}  // namespace

int dta_loadx(const dta_loadopts& opts)
{
    if (!opts.clear && ds_obsarea.changed) return err_msg(4);
    const int fd = fio_open(fname_buf, 0);
    if (fd < 0) return -fd;
    dta_src in;
    in.fd = fd;
    int rc = dta_read(in, opts);
    fio_close(fd);
    if (rc) return rc;
    const std::string fullname = fname_buf;
    if (opts.selectvars) {
        // The varlist form: keep the named variables, in file order.
        rc = opts.selectvars();
        if (rc) return fail(rc);
        std::vector<char> sel(std::size_t(ds_nvar()) + 1, 0);
        for (int k = 0; k < prs_cmd.vl_count; ++k) {
            const int v = prs_vl_var(k);
            if (v >= 1 && v <= ds_nvar()) sel[std::size_t(v)] = 1;
        }
        std::vector<int> dropset;
        for (int v = 1; v <= ds_nvar(); ++v)
            if (!sel[std::size_t(v)]) dropset.push_back(v);
        if (!dropset.empty())
            if ((rc = var_dropset(dropset.data(), int(dropset.size())))) return fail(rc);
        drop_unattached_labels();
    }
    if (opts.reparse) {
        rc = opts.reparse();
        if (rc) return fail(rc);
        std::vector<char> keep(std::size_t(ds_nobs()), 0);
        for (int i = prs_cmd.in_first; i <= prs_cmd.in_last && i <= ds_nobs(); ++i)
            keep[std::size_t(i - 1)] = !prs_cmd.if_given || expr_evalnum(&prs_ifcode(), i) != 0;
        keep_observations(keep);
    }
    ds_obsarea.changed = false;
    mac_set("S_FN", fullname.c_str());
    return 0;
}

int dta_load(bool clear, bool labels, bool selection)
{
    dta_loadopts o;
    o.clear = clear;
    o.labels = labels;
    if (selection) o.reparse = [] { return prs_standard(); };
    return dta_loadx(o);
}
