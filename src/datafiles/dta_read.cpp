// Reading dataset files of releases 102 to 108 and 110 to 113 into the
// dataset in memory.
//
// The reader checks each count and length from the file before it uses it:
// a damaged file ends the read with "is corrupt" (688) or "not Zanto format"
// (610).  It reads in two steps.  First everything but the observations (the
// descriptors, the characteristics and, when the file's size is known, the
// value-label tables after the data) is read and checked into a staged copy,
// and the data's length is checked against the file's size; the dataset in
// memory is untouched until then, so a damaged file leaves it as it was.
// Then the dataset is emptied and filled.  Only a failure in that second step
// (a read error, a pipe that ends early, no room) leaves it empty.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/data/chars.h"
#include "zanto/platform/break.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/data/dataset.h"
#include "zanto/datafiles/dtafile.h"
#include "zanto/expr/expr.h"
#include "zanto/core/fileio.h"
#include "zanto/data/labels.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "dta_private.h"

using namespace dta_detail;

namespace {

constexpr std::uint64_t OLD_DOUBLE_MISSING = 0x54C0000000000000ull;  // 2^333
constexpr int OLD_LABEL_MAX = 500;

void text_line(const std::string& s)
{
    out_textin(OUT_TEXT, s);
    out_nl();
}

// ---- Value-label tables: read and checked first, defined afterwards --------

struct staged_label {
    std::string name;
    bool old = false;
    std::vector<unsigned char> block;  // table layout, in this machine's byte order
    std::vector<std::int16_t> values;  // old layout
    std::vector<char> texts;           // old layout: 8 bytes per entry
};

// The tables in the table layout (releases 106 and later), to the end of the
// file.  Nothing is defined here.
int parse_tables(dta_src& in, const dta_header& h, const layout& L, std::vector<staged_label>& out)
{
    const bool swap = needswap(h);
    for (;;) {
        unsigned char head[4];
        if (!in.exact(head, 4))
            break;
        const std::int32_t n = get32(head, swap);
        if (n <= 0)
            break;
        unsigned char namefield[36] = {};
        if (!in.exact(namefield, std::size_t(L.lblnamefield)))
            break;
        char name[34];
        copytext(name, sizeof name, namefield, std::size_t(L.lblnamefield - 3));
        // The largest sound table: 65,536 entries of 8 bytes and their texts.
        if (n < 8 || n > 8 + 8 * LBL_MAXENTRIES + 81 * LBL_MAXENTRIES)
            return corrupt();
        staged_label s;
        s.name = name;
        s.block.resize(static_cast<std::size_t>(n));
        if (!in.exact(s.block.data(), s.block.size()))
            return corrupt();
        if (swap) {
            fio_byteswap(s.block.data(), 4);
            fio_byteswap(s.block.data() + 4, 4);
            std::int32_t cnt;
            std::memcpy(&cnt, s.block.data(), 4);
            if (cnt < 0 || 8 + 8 * std::size_t(cnt) > s.block.size())
                return corrupt();
            for (std::size_t k = 0; k < 2 * std::size_t(cnt); ++k)
                fio_byteswap(s.block.data() + 8 + 4 * k, 4);
        }
        if (!lbl_validate(s.block.data(), s.block.size()))
            return corrupt();
        out.push_back(std::move(s));
    }
    return 0;
}

// The tables in the old layout (releases 102 to 105).
int parse_oldtables(dta_src& in, const dta_header& h, std::vector<staged_label>& out)
{
    const bool swap = needswap(h);
    for (;;) {
        unsigned char head[12];
        if (!in.exact(head, 12))
            break;
        const int k = get16(head, swap);
        char name[11];
        copytext(name, sizeof name, head + 2, 10);
        if (k < 0 || k > OLD_LABEL_MAX)
            return corrupt();
        std::vector<unsigned char> raw(std::size_t(k) * 10);
        if (!in.exact(raw.data(), raw.size()))
            return corrupt();
        staged_label s;
        s.name = name;
        s.old = true;
        s.values.resize(static_cast<std::size_t>(k));
        for (int j = 0; j < k; ++j)
            s.values[std::size_t(j)] = get16(raw.data() + 2 * j, swap);
        s.texts.assign(std::size_t(k) * 8 + 8, 0);
        if (k > 0)
            std::memcpy(s.texts.data(), raw.data() + 2 * std::size_t(k), std::size_t(k) * 8);
        out.push_back(std::move(s));
    }
    return 0;
}

int parse_labels(dta_src& in, const dta_header& h, std::vector<staged_label>& out)
{
    const layout L = layout_of(h.release);
    return L.oldlabels ? parse_oldtables(in, h, out) : parse_tables(in, h, L, out);
}

// Defines the staged tables: a table whose name is taken is skipped with a
// note; with attachedonly, so is one that no variable carries.
void define_labels(const std::vector<staged_label>& tables, bool attachedonly)
{
    std::vector<std::string> toolong;
    for (const staged_label& s : tables) {
        const char* name = s.name.c_str();
        bool wanted = !attachedonly;
        for (int v = 1; !wanted && v <= ds_nvar(); ++v)
            wanted = std::strcmp(ds_vartab.lbl[v - 1], name) == 0;
        if (!wanted)
            continue;
        if (lbl_find(name)) {
            text_line(std::string("(label ") + name + " already defined)");
            continue;
        }
        if (s.old) {
            const int k = int(s.values.size());
            if (k == 0)
                continue;
            if (lbl_fromold(name, k, s.values.data(), reinterpret_cast<const char(*)[8]>(s.texts.data()))) {
                out_textin(OUT_ERROR,
                           std::string("above message refers to value label ") + name + "; value label not loaded");
                out_nl();
            }
            continue;
        }
        lbl_table* t = lbl_fromblock(name, s.block.data(), s.block.size());
        if (!t) {
            out_textin(OUT_ERROR,
                       std::string("above message refers to value label ") + name + "; value label not loaded");
            out_nl();
            continue;
        }
        if (lbl_maxtextlen(t) > DS_STRUSER) {
            out_qtxin(OUT_TEXT, std::string("{p 0 13}value label\n") + name +
                                    "\ncontains labels longer than 80 characters{p_end}\n");
            nobj_free(t);
            toolong.push_back(name);
        }
    }
    if (!toolong.empty()) {
        const bool many = toolong.size() > 1;
        out_qtxin(OUT_TEXT,
                  std::string("{p 4 4}The maximum length of strings in this version of Zanto is 80.\nThe value label") +
                      (many ? "s" : "") + " mentioned " + (many ? "were" : "was") + " not loaded.{p_end}\n");
    }
}

// ---- The staged file ----------------------------------------------------------

struct staged_char {
    std::string owner, name, text;
};

struct staged_file {
    dta_header h;
    layout L;
    bool swap = false;
    std::vector<unsigned char> types;  // current codes (old codes for old releases)
    std::size_t width = 0;             // bytes of one record in the file
    std::vector<std::string> names, fmts, lblnames, varlabs;
    std::vector<std::uint16_t> srt;
    std::vector<staged_char> chars;
    bool labels_staged = false;  // the tables were read ahead of the data
    std::vector<staged_label> labels;
};

// The characteristic records.
int stage_chars(dta_src& in, staged_file& f)
{
    if (!f.L.chars)
        return 0;
    const layout& L = f.L;
    std::vector<unsigned char> body(DTA_CHARBUF);
    for (;;) {
        unsigned char head[5];
        if (!in.exact(head, std::size_t(L.charhead)))
            return corrupt();
        const int type = head[0];
        const std::int32_t len = L.charhead == 5 ? get32(head + 1, f.swap) : get16(head + 1, f.swap);
        if (type == 0)
            return 0;
        if (len < 0 || len > DTA_CHARBUF - L.charhead)
            return corrupt();
        if (!in.exact(body.data(), std::size_t(len)))
            return corrupt();
        if (type != 1)
            continue;
        if (len < 2 * L.charname)
            return corrupt();
        char owner[34], name[34];
        copytext(owner, sizeof owner, body.data(), std::size_t(L.charname));
        copytext(name, sizeof name, body.data() + L.charname, std::size_t(L.charname));
        const char* text = reinterpret_cast<const char*>(body.data()) + 2 * L.charname;
        const std::size_t tlen = strnlen(text, std::min<std::size_t>(std::size_t(len - 2 * L.charname), DS_CHARMAXLEN));
        if (tlen == 0)
            continue;
        // A record without an owner or a name cannot be stored.
        if (!owner[0] || !name[0])
            return err_msg(RC_SYNTAX);
        f.chars.push_back({owner, name, std::string(text, tlen)});
    }
}

// Everything but the observations, checked; the dataset is not touched.
int stage_file(dta_src& in, staged_file& f, bool labels)
{
    if (int rc = dta_readheader(in, f.h))
        return rc;
    f.L = layout_of(f.h.release);
    f.swap = needswap(f.h);
    const layout& L = f.L;
    const int nvar = f.h.nvar;
    if (nvar > settings.maxvar)
        return err_msg(900);
    const std::int64_t maxlrecl = ds_vartab.maxlrecl > 0 ? ds_vartab.maxlrecl : 12 * std::int64_t(settings.maxvar);

    // Type list.
    f.types.resize(static_cast<std::size_t>(nvar));
    if (!in.exact(f.types.data(), f.types.size()))
        return corrupt();
    for (auto& t : f.types) {
        int code = 0;
        if (int rc = decode_type(L, t, &code))
            return rc;
        t = std::uint8_t(code);
        f.width += std::size_t(ds_typewidth(code));
    }
    if (std::int64_t(f.width) > maxlrecl)
        return err_msg(1000);

    // Descriptors.
    std::vector<unsigned char> buf;
    auto fields = [&](int w, std::vector<std::string>& out) {
        buf.assign(std::size_t(nvar) * std::size_t(w), 0);
        if (!in.exact(buf.data(), buf.size()))
            return false;
        out.resize(std::size_t(nvar));
        for (int v = 0; v < nvar; ++v) {
            char text[90];
            copytext(text, std::min<std::size_t>(sizeof text, std::size_t(w) + 1),
                     buf.data() + std::size_t(v) * std::size_t(w), std::size_t(w));
            out[std::size_t(v)] = text;
        }
        return true;
    };
    if (!fields(L.name, f.names))
        return corrupt();
    for (const auto& n : f.names)
        if (n.empty())
            return corrupt();
    std::vector<unsigned char> srt(std::size_t(nvar + 1) * 2);
    if (!in.exact(srt.data(), srt.size()))
        return corrupt();
    for (int k = 0; k < nvar; ++k) {
        const int e = get16(srt.data() + 2 * k, f.swap);
        if (e <= 0 || e > nvar)
            break;
        f.srt.push_back(std::uint16_t(e));
    }
    if (!fields(L.fmt, f.fmts) || !fields(L.lblname, f.lblnames) || !fields(L.varlab, f.varlabs))
        return corrupt();
    if (int rc = stage_chars(in, f))
        return rc;

    // The observations must be in the file, and must fit in memory at all.
    const std::int64_t need = std::int64_t(f.h.nobs) * std::int64_t(f.width);
    const std::int64_t left = in.remaining();
    if (left >= 0 && need > left)
        return corrupt();
    const std::int64_t room = std::int64_t(ds_obsarea.cur_tm) / (std::int64_t(std::max<std::size_t>(f.width, 1)) + 4);
    if (std::int64_t(f.h.nobs) >= room)
        return err_msg(901);

    // The value-label tables after the data, when the source can move there.
    if (labels && left >= 0) {
        const std::int64_t datapos = in.tell();
        if (datapos >= 0 && in.seek(datapos + need)) {
            if (int rc = parse_labels(in, f.h, f.labels))
                return rc;
            if (!in.seek(datapos))
                return corrupt();
            f.labels_staged = true;
        }
    }
    return 0;
}

bool in_sortlist(int v)
{
    for (int k = 0; ds_vartab.srt[k]; ++k)
        if (ds_vartab.srt[k] == v)
            return true;
    return false;
}

// Releases 107 and earlier store the missing double as 2^333.
void repair_olddoubles()
{
    bool sortedhit = false;
    for (int v = 1; v <= ds_nvar(); ++v) {
        if (var_type(v) != DS_OLDDOUBLE)
            continue;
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
        if (hit && in_sortlist(v))
            sortedhit = true;
    }
    if (!sortedhit)
        return;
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
        if (!std::strchr(old, '.'))
            continue;
        for (const char* c = candidates; *c; ++c) {
            std::string cand = old;
            std::replace(cand.begin(), cand.end(), '.', *c);
            if (var_find(cand.c_str()) != 0)
                continue;
            text_line(std::string("Warning:  renamed ") + old + " to " + cand);
            if (var_rename(v, cand.c_str()) != 0)
                std::snprintf(ds_vartab.varlist[v - 1], 33, "%s", cand.c_str());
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

// Empties the dataset and fills it from the staged file and the records.
int load_staged(dta_src& in, staged_file& f, bool labels)
{
    ds_clear(true);
    const int nvar = f.h.nvar;
    const int nobs = f.h.nobs;
    if (nvar > ds_maxvars())
        return fail(err_msg(900));
    for (int v = 0; v < nvar; ++v)
        if (int rc = var_addslot(f.types[std::size_t(v)]))
            return fail(rc);
    // The data label is shown as soon as the variables are known, before
    // any note about the rest of the file.
    if (f.h.datalabel[0])
        text_line(std::string("(") + std::string(f.h.datalabel).substr(0, 80) + ")");
    for (int v = 0; v < nvar; ++v) {
        const std::size_t k = std::size_t(v);
        std::snprintf(ds_vartab.varlist[v], 33, "%s", f.names[k].c_str());
        char* fmt = ds_vartab.fmt[v];
        std::snprintf(fmt, 12, "%s", f.fmts[k].c_str());
        const int mode = ds_isstrtype(f.types[k]) ? NFMT_STRING : NFMT_NUMERIC;
        if (nfmt_parse(fmt, mode + NFMT_CENTRE * (mode == NFMT_STRING), nullptr) != 0)
            var_defaultformat(f.types[k], fmt);
        std::snprintf(ds_vartab.lbl[v], 33, "%s", f.lblnames[k].c_str());
    }
    std::size_t ns = 0;
    for (; ns < f.srt.size(); ++ns)
        ds_vartab.srt[ns] = f.srt[ns];
    ds_vartab.srt[ns] = 0;
    ds_recalcoffsets();
    for (int v = 0; v < nvar; ++v) {
        const std::string& text = f.varlabs[std::size_t(v)];
        while (void* p = nobj_find(ds_vartab.varlist[v], NOBJ_VARLABEL, nullptr))
            nobj_free(p);
        if (!text.empty())
            if (!nobj_put(ds_vartab.varlist[v], NOBJ_VARLABEL, int(text.size() + 1), text.c_str(), text.size() + 1))
                return fail(err_msg(950));
    }
    for (const staged_char& c : f.chars)
        if (int rc = ds_charsetn(c.owner.c_str(), c.name.c_str(), c.text.c_str(), c.text.size()))
            return fail(rc);

    // Data.
    ds_obsarea_t& a = ds_obsarea;
    if (nobs >= a.mobs) {
        const int rc = ds_growobs(int(std::int64_t(nobs) + 1 - a.mobs));
        if (nobs >= a.mobs)
            return fail(err_msg(rc ? rc : 901));
    }
    const std::size_t width = f.width;
    if (width > std::size_t(a.lrecl))
        return fail(err_msg(1000));
    swap_list numcells;
    if (f.swap)
        for (int v = 0; v < nvar; ++v)
            if (ds_isnumtype(f.types[std::size_t(v)]) && ds_typewidth(f.types[std::size_t(v)]) > 1)
                numcells.emplace_back(std::uint32_t(ds_vartab.mapi[v]), ds_typewidth(f.types[std::size_t(v)]));
    if (!read_records(in, nobs, width, numcells))
        return fail(corrupt());
    // A Break while the records were read ends the load, however far the
    // reading got, so that the line after it does not run on.
    if (break_rc)
        return fail(RC_BREAK);
    a.nobs = nobs;
    a.nvar_committed = a.nvar;

    if (labels) {
        if (!f.labels_staged)
            if (int rc = parse_labels(in, f.h, f.labels))
                return fail(rc);
        define_labels(f.labels, false);
    }
    std::snprintf(a.datalabel, sizeof a.datalabel, "%s", f.h.datalabel);
    // Names first, so that the sort warning names the repaired variables.
    if (f.h.release <= 106)
        repair_names();
    if (f.h.release <= 107)
        repair_olddoubles();
    if (f.L.oldmissing)
        if (int rc = ds_upgradetypes())
            return fail(rc);
    a.changed = false;
    mac_set("S_FNDATE", f.h.timestamp);
    return 0;
}

// While a command line is parsed against a file's variables before the file
// is loaded, the file's names and types stand in for the dataset's tables
// (and its counts for the dataset's); the dataset's come back at the end of
// the scope.
class vartab_standin {
public:
    vartab_standin(const staged_file& f, const std::vector<int>& vars)
        : varlist_(ds_vartab.varlist), typ_(ds_vartab.typ), nvar_(ds_obsarea.nvar),
          committed_(ds_obsarea.nvar_committed), nobs_(ds_obsarea.nobs)
    {
        const std::size_t slots = std::size_t(std::max(ds_vartab.maxmaxvar, int(vars.size()) + 1));
        names_.assign(slots, {});
        types_.assign(slots, 0);
        for (std::size_t k = 0; k < vars.size(); ++k) {
            std::snprintf(names_[k].data(), 33, "%s", f.names[std::size_t(vars[k])].c_str());
            types_[k] = f.types[std::size_t(vars[k])];
        }
        ds_vartab.varlist = reinterpret_cast<char(*)[33]>(names_.data());
        ds_vartab.typ = types_.data();
        ds_obsarea.nvar = ds_obsarea.nvar_committed = int(vars.size());
        ds_obsarea.nobs = f.h.nobs;
    }
    ~vartab_standin()
    {
        ds_vartab.varlist = varlist_;
        ds_vartab.typ = typ_;
        ds_obsarea.nvar = nvar_;
        ds_obsarea.nvar_committed = committed_;
        ds_obsarea.nobs = nobs_;
    }
    vartab_standin(const vartab_standin&) = delete;
    vartab_standin& operator=(const vartab_standin&) = delete;

private:
    std::vector<std::array<char, 33>> names_;
    std::vector<std::uint8_t> types_;
    char (*varlist_)[33];
    std::uint8_t* typ_;
    int nvar_, committed_, nobs_;
};

// Keeps the observations for which keep[i-1] is set, in their order.
void keep_observations(const std::vector<char>& keep)
{
    ds_obsarea_t& a = ds_obsarea;
    const ds_index_rewrite rewrite(0, a.nobs);
    std::vector<std::uint32_t> kept, gone;
    for (int i = 0; i < a.nobs; ++i)
        (keep[std::size_t(i)] ? kept : gone).push_back(a.index[i]);
    std::copy(kept.begin(), kept.end(), a.index);
    std::copy(gone.begin(), gone.end(), a.index + kept.size());
    a.nobs = int(kept.size());
    ds_relayout(1, a.nobs);
}

// Drops the value-label tables that no variable carries.
void drop_unattached_labels()
{
    char name[40];
    int len = 0;
    std::vector<std::string> drop;
    for (void* p = nobj_next(nullptr, name, NOBJ_VALLABEL, &len); p; p = nobj_next(p, name, NOBJ_VALLABEL, &len)) {
        bool used = false;
        for (int v = 1; !used && v <= ds_nvar(); ++v)
            used = std::strcmp(ds_vartab.lbl[v - 1], name) == 0;
        if (!used)
            drop.push_back(name);
    }
    for (const auto& n : drop)
        if (void* p = nobj_find(n.c_str(), NOBJ_VALLABEL, nullptr))
            nobj_free(p);
}

}  // namespace

int dta_detail::read_labels(dta_src& in, const dta_header& h, bool attachedonly)
{
    // Every table is read and checked before the first is defined, so a
    // damaged table leaves none of the file's tables behind.
    std::vector<staged_label> tables;
    if (int rc = parse_labels(in, h, tables))
        return rc;
    define_labels(tables, attachedonly);
    return 0;
}

int dta_read(dta_src& in, const dta_loadopts& opts)
{
    staged_file f;
    if (int rc = stage_file(in, f, opts.labels))
        return rc;
    return load_staged(in, f, opts.labels);
}

int dta_loadx(const dta_loadopts& opts)
{
    if (!opts.clear && ds_obsarea.changed)
        return err_msg(4);
    const int fd = fio_open(fname_buf, 0);
    if (fd < 0)
        return -fd;
    struct closer {
        int fd;
        ~closer() { fio_close(fd); }
    } close_at_end{fd};
    dta_src in;
    in.fd = fd;
    staged_file f;
    if (int rc = stage_file(in, f, opts.labels))
        return rc;

    // The varlist, `if` and `in` are parsed against the file's variables
    // before anything is loaded: a mistake in them leaves the data in memory.
    std::vector<int> all(std::size_t(f.h.nvar)), chosen;
    for (int v = 0; v < f.h.nvar; ++v)
        all[std::size_t(v)] = v;
    chosen = all;
    if (opts.selectvars) {
        vartab_standin standin(f, all);
        if (int rc = opts.selectvars())
            return rc;
        std::vector<char> sel(all.size(), 0);
        for (int k = 0; k < prs_cmd.vl_count; ++k) {
            const int v = prs_vl_var(k);
            if (v >= 1 && v <= f.h.nvar)
                sel[std::size_t(v - 1)] = 1;
        }
        chosen.clear();
        for (int v = 0; v < f.h.nvar; ++v)
            if (sel[std::size_t(v)])
                chosen.push_back(v);
    }
    if (opts.reparse) {
        vartab_standin standin(f, chosen);
        if (int rc = opts.reparse())
            return rc;
    }

    const std::string fullname = fname_buf;
    if (int rc = load_staged(in, f, opts.labels))
        return rc;
    if (opts.selectvars) {
        // The varlist form: keep the named variables, in file order.
        std::vector<char> keep(std::size_t(ds_nvar()) + 1, 0);
        for (int v : chosen)
            keep[std::size_t(v + 1)] = 1;
        std::vector<int> dropset;
        for (int v = 1; v <= ds_nvar(); ++v)
            if (!keep[std::size_t(v)])
                dropset.push_back(v);
        if (!dropset.empty())
            if (int rc = var_dropset(dropset.data(), int(dropset.size())))
                return fail(rc);
        drop_unattached_labels();
    }
    if (opts.reparse) {
        if (int rc = opts.reparse())
            return fail(rc);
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
    if (selection)
        o.reparse = [] { return prs_standard(); };
    return dta_loadx(o);
}
