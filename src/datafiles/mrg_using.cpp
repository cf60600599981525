// Reading the using dataset of append and merge record by record, and the
// mapping of its variables onto the dataset in memory.
#include "mrg_using.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "zanto/data/chars.h"
#include "zanto/data/datamgmt.h"
#include "zanto/data/dataset.h"
#include "zanto/core/fileio.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/data/command_record.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/platform/platform.h"
#include "zanto/core/rc.h"
#include "zanto/data/varlabels.h"

using namespace dta_detail;

// Reads the using file of append and merge: maps its variables onto the dataset in memory and
// hands out its records from a chunk buffer. mrg_openusing comes first, because it fills the
// types, offsets, width and map that the record functions work from. Records are then taken singly
// with mrg_nextrec, by the chunk with mrg_nextrecs, or read elsewhere at their positions and
// passed over with mrg_skiprecs. Their cells reach the master through mrg_storecell, either for a
// new row or over an existing cell. mrg_undo takes the changes back from the lists kept in
// mrg_using, whose destruction closes the file.
mrg_using::~mrg_using()
{
    if (fd >= 0)
        fio_close(fd);
}

namespace {

// Adding 5 turns an old numeric code into the current one, which counts on both ranges keeping the
// same order. Codes outside the old range pass through unchanged.
int current_type(int t) { return t >= DS_OLDBYTE && t <= DS_OLDDOUBLE ? t + 5 : t; }

std::string tname(int t) { return var_typename(t); }

void type_note(const char* name, int ut, int mt)
{
    out_textin(OUT_TEXT, std::string("(note: ") + name + " is " + tname(ut) + " in using data but will be " +
                             tname(mt) + " now)");
    out_nl();
}

// Compatible (0), promote to the returned type (> 0), or note only (-1).
int typecompat(int m, int u)
{
    const bool ms = ds_isstrtype(m), us = ds_isstrtype(u);
    // Text and numbers cannot be promoted into each other. mrg_storecell later puts an empty
    // string, or missing, into the master cell for such a pair.
    if (ms != us)
        return -1;
    // A string's type code is its width, so the codes compare directly: master 10 with using 5
    // gives 0, master 5 with using 10 gives 10.
    if (ms)
        return m >= u ? 0 : u;
    if (m == DS_DOUBLE)
        return 0;
    // Float and long both hold every int and byte. Float against long needs double, since a float
    // keeps only 24 significant bits of a 32-bit long.
    if (m == DS_FLOAT || m == DS_LONG) {
        if (u == m || u == DS_INT || u == DS_BYTE)
            return 0;
        return DS_DOUBLE;
    }
    if (m == DS_INT && (u == DS_INT || u == DS_BYTE))
        return 0;
    if (m == DS_BYTE && u == DS_BYTE)
        return 0;
    // What is left is a byte or int master facing a wider using type, which becomes the new type:
    // int with float gives float.
    return u;
}

// Sets the read flag of each using variable the word names. A word that names none is an error,
// 111, and ends the command.
int keepword(mrg_using& u, const std::string& word, std::vector<char>& read)
{
    const bool pattern = word.find_first_of("*?~") != std::string::npos;
    if (!pattern) {
        for (std::size_t k = 0; k < u.names.size(); ++k)
            if (u.names[k] == word) {
                read[k] = 1;
                return 0;
            }
        out_textin(OUT_ERROR, "variable " + word + " not found in using dataset");
        out_nl();
        return 111;
    }
    std::string pat = word;
    // A tilde matches like an asterisk but must single out one variable; a second match is
    // refused. Flags already set by then do not matter, as mrg_openusing returns at once.
    const bool tilde = pat.find('~') != std::string::npos;
    std::replace(pat.begin(), pat.end(), '~', '*');
    int found = 0;
    for (std::size_t k = 0; k < u.names.size(); ++k)
        if (prs_wildmatch(pat.c_str(), pat.size(), u.names[k].c_str(), u.names[k].size())) {
            ++found;
            if (tilde && found > 1) {
                out_textin(OUT_ERROR, word + " matches more than one using variable");
                out_nl();
                return 111;
            }
            read[k] = 1;
        }
    if (found == 0) {
        out_textin(OUT_ERROR, "no using variables found matching " + word);
        out_nl();
        return 111;
    }
    return 0;
}

}  // namespace

// Reads the file strictly in its stored order and ends standing at the first record. The fields
// keys, update, keepusing and notes are used here, so they must be set before the call. Errors
// found in the file return before any master variable is added or promoted.
int mrg_openusing(mrg_using& u, const std::string& keep)
{
    // Taken before anything is added: variables numbered above mnvar are the command's own, and
    // mrg_undo drops exactly those.
    u.mnvar = ds_nvar();
    if (int rc = fname_defext("dta"))
        return rc;
    u.fd = fio_open(fname_buf, 0);
    // A negative result is the return code with its sign turned. fd goes back to -1, the value
    // that means no file is open.
    if (u.fd < 0) {
        const int rc = -u.fd;
        u.fd = -1;
        return rc;
    }
    u.in.fd = u.fd;
    if (int rc = dta_readheader(u.in, u.h))
        return rc;
    u.L = layout_of(u.h.release);
    u.swap = needswap(u.h);
    const int nvar = u.h.nvar;

    // Types, names, sort list.
    std::vector<unsigned char> raw(static_cast<std::size_t>(nvar));
    if (!u.in.exact(raw.data(), raw.size()))
        return corrupt();
    u.types.resize(std::size_t(nvar));
    u.offs.resize(std::size_t(nvar));
    u.width = 0;
    // Offsets are running sums of the widths: cells of 4, 2 and 8 bytes start at 0, 4 and 6 and
    // make a record of 14.
    for (int v = 0; v < nvar; ++v) {
        int code = 0;
        if (int rc = decode_type(u.L, raw[std::size_t(v)], &code))
            return rc;
        u.types[std::size_t(v)] = code;
        u.offs[std::size_t(v)] = std::uint32_t(u.width);
        u.width += std::size_t(ds_typewidth(code));
    }
    std::vector<unsigned char> buf(std::size_t(nvar) * std::size_t(u.L.name));
    if (!u.in.exact(buf.data(), buf.size()))
        return corrupt();
    u.names.resize(std::size_t(nvar));
    for (int v = 0; v < nvar; ++v) {
        char name[34];
        copytext(name, sizeof name, buf.data() + std::size_t(v) * std::size_t(u.L.name), std::size_t(u.L.name));
        u.names[std::size_t(v)] = name;
    }
    std::vector<unsigned char> srt(std::size_t(nvar + 1) * 2);
    if (!u.in.exact(srt.data(), srt.size()))
        return corrupt();
    // The list holds 1-based variable numbers and stops at the first entry outside 1 to nvar. With
    // three variables, the entries 2, 1, 0, 0 give a sort order of 2, then 1.
    for (int k = 0; k < nvar; ++k) {
        const int e = get16(srt.data() + 2 * k, u.swap);
        if (e <= 0 || e > nvar)
            break;
        u.sortlist.push_back(e);
    }

    // Which using variables are read.
    std::vector<char> read(std::size_t(nvar), keep.empty() ? 1 : 0);
    // Without keep() every variable is read; with it, only those its blank-separated words flag,
    // and the keys added below.
    if (!keep.empty()) {
        std::size_t p = 0;
        while (p < keep.size()) {
            while (p < keep.size() && keep[p] == ' ')
                ++p;
            if (p >= keep.size())
                break;
            std::size_t e = keep.find(' ', p);
            if (e == std::string::npos)
                e = keep.size();
            if (int rc = keepword(u, keep.substr(p, e - p), read))
                return rc;
            p = e;
        }
    }
    // Keys: present in the using file, of the same kind, and its sort order.
    for (int mk : u.keys) {
        int found = 0;
        for (int v = 0; v < nvar && !found; ++v)
            if (u.names[std::size_t(v)] == var_name(mk))
                found = v + 1;
        if (!found) {
            out_textin(OUT_ERROR, std::string("variable ") + var_name(mk) + " not found in using data");
            out_nl();
            return 111;
        }
        u.keymap.push_back(found);
        // A key is read even when keep() did not name it.
        read[std::size_t(found - 1)] = 1;
    }
    if (!u.keys.empty()) {
        // The keys must be the leading sort variables, in the same order. A file sorted by id and
        // year passes for the key id, or for id year, but not for year alone.
        bool sorted = u.sortlist.size() >= u.keymap.size();
        for (std::size_t k = 0; sorted && k < u.keymap.size(); ++k)
            sorted = u.sortlist[k] == u.keymap[k];
        if (!sorted) {
            out_textin(OUT_ERROR, "using data not sorted");
            out_nl();
            return 5;
        }
        for (std::size_t k = 0; k < u.keys.size(); ++k) {
            const int ut = u.types[std::size_t(u.keymap[k] - 1)];
            if (ds_isstrtype(ut) != ds_isstrtype(var_type(u.keys[k]))) {
                out_textin(OUT_ERROR,
                           std::string(var_name(u.keys[k])) + " is " + tname(current_type(ut)) + " in using data");
                out_nl();
                return 106;
            }
        }
    }

    // The rest of the descriptors and the characteristics are read and
    // checked, and the records' length checked against the file's size,
    // before the master is touched.
    auto fields = [&](int w, std::vector<unsigned char>& b) {
        b.assign(std::size_t(nvar) * std::size_t(w), 0);
        return u.in.exact(b.data(), b.size());
    };
    std::vector<unsigned char> fmts, lbls, vlabs;
    // The calls run left to right and stop at the first failure, so this order must stay that of
    // the blocks in the file.
    if (!fields(u.L.fmt, fmts) || !fields(u.L.lblname, lbls) || !fields(u.L.varlab, vlabs))
        return corrupt();
    struct charrec {
        std::string owner, name, text;
    };
    std::vector<charrec> chars;
    if (u.L.chars) {
        // The extra byte takes the terminating zero written after the longest body.
        std::vector<unsigned char> body(DTA_CHARBUF + 1);
        for (;;) {
            unsigned char head[5];
            if (!u.in.exact(head, std::size_t(u.L.charhead)))
                return corrupt();
            // The head is a type byte followed by a length, of four bytes when the head has five
            // and of two otherwise.
            const std::int32_t len = u.L.charhead == 5 ? get32(head + 1, u.swap) : get16(head + 1, u.swap);
            if (head[0] == 0)
                break;
            if (len < 0 || len > DTA_CHARBUF - u.L.charhead)
                return corrupt();
            if (!u.in.exact(body.data(), std::size_t(len)))
                return corrupt();
            // Records of other types have been read by now, which moves the file past them, and
            // are otherwise ignored.
            if (head[0] != 1)
                continue;
            // The body is two names of fixed width, then the text. With a name width of 33 the
            // owner is at 0, the name at 33 and the text at 66.
            if (len < 2 * u.L.charname)
                return corrupt();
            body[std::size_t(len)] = 0;
            char owner[34], name[34];
            copytext(owner, sizeof owner, body.data(), std::size_t(u.L.charname));
            copytext(name, sizeof name, body.data() + u.L.charname, std::size_t(u.L.charname));
            chars.push_back({owner, name, reinterpret_cast<const char*>(body.data()) + 2 * u.L.charname});
        }
    }
    // A negative count means the size is not known, and the check is skipped; a short file then
    // shows up in mrg_nextrec. The product is taken in 64 bits so that large files do not overflow
    // it.
    const std::int64_t left = u.in.remaining();
    if (left >= 0 && std::int64_t(u.h.nobs) * std::int64_t(u.width) > left)
        return corrupt();
    // A using record may be as wide as the widest record allowed, not wider.
    if (u.width > std::size_t(ds_vartab.maxlrecl))
        return err_msg(902);

    // Room for the using observations, asked for at once.
    if (u.keepusing) {
        // One row above the last observation is kept spare, as in mrg_addobs. With room for 1000,
        // 900 in use and 150 to come, free is 100 and 51 more rows are asked for.
        const std::int64_t free = std::int64_t(ds_obsarea.mobs) - ds_obsarea.nobs;
        if (std::int64_t(u.h.nobs) >= free)
            // Asked for ahead; a shortfall is reported where each row is added.
            (void)ds_growobs(int(std::min<std::int64_t>(std::int64_t(u.h.nobs) - free + 1, INT32_MAX)));
    }

    // Map onto the master: add, promote or note.
    u.map.assign(std::size_t(nvar), 0);
    for (int v = 0; v < nvar; ++v) {
        if (!read[std::size_t(v)])
            continue;
        const int ut = current_type(u.types[std::size_t(v)]);
        const std::string& name = u.names[std::size_t(v)];
        int mv = 0;
        for (int m = 1; m <= ds_nvar() && !mv; ++m)
            if (name == var_name(m))
                mv = m;
        if (!mv) {
            int rc = var_add(name.c_str(), ut);
            if (rc) {
                mrg_undo(u, ds_nobs());
                return rc;
            }
            // The new variable is the last one. The rows already in memory have no using value
            // yet, so they are filled with empty strings or missing.
            mv = ds_nvar();
            for (int i = 1; i <= ds_nobs(); ++i) {
                if (ds_isstrtype(ut))
                    ds_putstrz(mv, i, "");
                else
                    ds_putnum(mv, i, DS_MISSING);
            }
        } else if (interp_state.version >= 500) {
            // From version 500 on a master variable is promoted when the using type does not fit.
            // Below that its type stays and a difference is only noted.
            const int mt = var_type(mv);
            const int c = typecompat(mt, ut);
            if (c < 0) {
                type_note(name.c_str(), ut, mt);
            } else if (c > 0) {
                if (int rc = var_retype(mv, c, ds_nobs()))
                    return rc;
                cmp_printchange(name.c_str(), mt, c);
            }
        } else if (var_type(mv) != ut) {
            type_note(name.c_str(), ut, var_type(mv));
        }
        u.map[std::size_t(v)] = mv;
    }
    // A chunk is about 24000 bytes but at least two records: width 100 gives 240 records, width
    // 12000 gives 2. Width 0 is kept away from the division.
    u.chunk = 2 * u.width > 23998 ? 2 : (u.width ? 24000 / u.width : 0);

    // Formats, value-label names, variable labels.
    for (int v = 0; v < nvar; ++v) {
        const int mv = u.map[std::size_t(v)];
        if (!mv)
            continue;
        char fmt[13], lbl[34], vlab[82];
        copytext(fmt, 12, fmts.data() + std::size_t(v) * std::size_t(u.L.fmt), std::size_t(u.L.fmt));
        copytext(lbl, 33, lbls.data() + std::size_t(v) * std::size_t(u.L.lblname), std::size_t(u.L.lblname));
        copytext(vlab, sizeof vlab, vlabs.data() + std::size_t(v) * std::size_t(u.L.varlab), std::size_t(u.L.varlab));
        char cur[90];
        // A variable the command added takes over the using descriptors, but the format only if it
        // parses for the variable's kind; otherwise the one it has stays.
        if (mv > u.mnvar) {
            const int mode = ds_isstrtype(var_type(mv)) ? NFMT_STRING + NFMT_CENTRE : NFMT_NUMERIC;
            if (nfmt_parse(fmt, mode, nullptr) == 0)
                std::memcpy(ds_vartab.fmt[mv - 1], fmt, 12);
            std::memcpy(ds_vartab.lbl[mv - 1], lbl, 33);
            if (vlab[0])
                var_setlabel(mv, vlab);
        } else if (u.update) {
            // With update an existing variable gains only labels it lacks. Both old values are
            // saved before either is changed, so that mrg_undo can put them back.
            var_getlabeln(mv, cur, sizeof cur);
            const bool setlbl = !ds_vartab.lbl[mv - 1][0] && lbl[0];
            const bool setvlab = vlab[0] && !cur[0];
            if (setlbl || setvlab)
                u.label_undos.push_back({mv, ds_vartab.lbl[mv - 1], cur});
            if (setlbl)
                std::memcpy(ds_vartab.lbl[mv - 1], lbl, 33);
            if (setvlab)
                var_setlabel(mv, vlab);
        }
    }

    // Characteristics of _dta and of the variables read, into the staging store.
    for (const charrec& c : chars) {
        bool wanted = c.owner == "_dta";
        for (int v = 0; v < nvar && !wanted; ++v)
            wanted = u.map[std::size_t(v)] && u.names[std::size_t(v)] == c.owner;
        if (wanted)
            ds_charstage(c.owner.c_str(), c.name.c_str(), c.text.c_str(), u.notes);
    }
    // The two extra bytes keep the buffer from being empty, so a zero-width record still gets a
    // non-null pointer and is not taken for the end.
    u.buf.assign(u.chunk * u.width + 2, 0);
    return 0;
}

// The pointer leads into u.buf and holds only until the next chunk is read over it.
const unsigned char* mrg_nextrec(mrg_using& u, int* rc)
{
    *rc = 0;
    if (u.consumed >= u.h.nobs)
        return nullptr;
    if (u.width == 0) {
        ++u.consumed;
        return u.buf.data();
    }
    // The last chunk may be short: 500 records in chunks of 240 are read as 240, 240 and 20. Bytes
    // are swapped once here, for the whole chunk.
    if (u.pos >= u.inbuf) {
        const std::size_t k = std::min<std::size_t>(u.chunk, std::size_t(u.h.nobs - u.consumed));
        if (!u.in.exact(u.buf.data(), k * u.width)) {
            *rc = corrupt();
            return nullptr;
        }
        u.inbuf = k;
        u.pos = 0;
        mrg_swaprecs(u, u.buf.data(), k);
    }
    ++u.consumed;
    return u.buf.data() + (u.pos++) * u.width;
}

void mrg_swaprecs(const mrg_using& u, unsigned char* recs, std::size_t k)
{
    if (!u.swap)
        return;
    for (std::size_t j = 0; j < k; ++j)
        for (std::size_t v = 0; v < u.types.size(); ++v) {
            const int t = u.types[v];
            // Strings and single bytes read the same in either byte order, so only wider numeric
            // cells are turned.
            if (t > 245 && ds_typewidth(t) > 1)
                fio_byteswap(recs + j * u.width + u.offs[v], ds_typewidth(t));
        }
}

std::int64_t mrg_recordsat(const mrg_using& u)
{
    // The position marks the first record only until a chunk has been read, hence the test on
    // consumed.
    if (u.width == 0 || u.consumed != 0 || u.in.mem != nullptr || u.fd < 0 || plat_fdkind(u.fd) != PLAT_FILE)
        return -1;
    return u.in.tell();
}

bool mrg_skiprecs(mrg_using& u, std::int64_t at)
{
    // With every record counted and the buffer empty, mrg_nextrec returns null from here on.
    u.consumed = u.h.nobs;
    u.inbuf = u.pos = 0;
    return u.in.seek(at + std::int64_t(u.h.nobs) * std::int64_t(u.width));
}

void mrg_bigchunks(mrg_using& u, std::size_t bytes)
{
    if (u.width == 0 || u.consumed != 0)
        return;
    // The chunk never shrinks. At width 100, a request for 1000000 bytes gives 10000 records.
    u.chunk = std::max(u.chunk, bytes / u.width);
    u.buf.assign(u.chunk * u.width + 2, 0);
}

const unsigned char* mrg_nextrecs(mrg_using& u, int* rc, std::size_t* k)
{
    *k = 0;
    if (!mrg_nextrec(u, rc))
        return nullptr;
    // mrg_nextrec handed out the first; the rest of its chunk follows.
    const std::size_t left = u.width == 0 ? std::size_t(u.h.nobs - u.consumed) : u.inbuf - u.pos;
    *k = 1 + left;
    // mrg_nextrec has already moved pos past the first record, hence pos - 1 below. After three
    // single records from a chunk of 240, the call returns the other 237.
    u.consumed += std::int64_t(left);
    if (u.width == 0)
        return u.buf.data();
    const unsigned char* first = u.buf.data() + (u.pos - 1) * u.width;
    u.pos = u.inbuf;
    return first;
}

// Expects a record already in host byte order. Cells are copied out with memcpy because they are
// packed and may not be aligned.
double mrg_value(const mrg_using& u, int uv, const unsigned char* rec)
{
    const int t = u.types[std::size_t(uv - 1)];
    const unsigned char* p = rec + u.offs[std::size_t(uv - 1)];
    switch (t) {
    // Each old integer type has one missing value, its largest: 127, 32767 or 2147483647.
    case DS_OLDBYTE: {
        const auto b = std::int8_t(*p);
        return b == 127 ? DS_MISSING : double(b);
    }
    case DS_OLDINT: {
        std::int16_t s;
        std::memcpy(&s, p, 2);
        return s == 32767 ? DS_MISSING : double(s);
    }
    case DS_OLDLONG: {
        std::int32_t l;
        std::memcpy(&l, p, 4);
        return l == 2147483647 ? DS_MISSING : double(l);
    }
    case DS_OLDFLOAT: {
        float f;
        std::memcpy(&f, p, 4);
        return f >= 0x1p127f || f != f ? DS_MISSING : double(f);
    }
    case DS_OLDDOUBLE: {
        double d;
        std::memcpy(&d, p, 8);
        // Files before release 108 mark a missing double from 2 to the power 333 up; later ones
        // use the current limit. NaN counts as missing too.
        const double limit = u.h.release >= 108 ? DS_MISSING : 0x1p333;
        return d >= limit || d != d ? DS_MISSING : d;
    }
    default:
        if (ds_isstrtype(t))
            return DS_MISSING;
        return ds_loadnum(t, p);
    }
}

int mrg_storecell(mrg_using& u, int uv, int mv, int obs, const unsigned char* rec)
{
    const int ut = u.types[std::size_t(uv - 1)];
    int mt = var_type(mv);
    if (ds_isstrtype(mt)) {
        // The zeroed buffer pads short text and stays empty for a numeric using value. Copying the
        // smaller width cuts text to the master's: ten bytes into a width of five keep the first
        // five.
        char buf[DS_STRMAX + 1] = {};
        if (ds_isstrtype(ut))
            std::memcpy(buf, rec + u.offs[std::size_t(uv - 1)], std::size_t(std::min(ut, mt)));
        ds_putstr(mv, obs, buf);
        return 0;
    }
    const double v = mrg_value(u, uv, rec);
    // Old-coded integers may exceed the current type's range: widen first.
    while (v < DS_MISSING && var_isinttype(mt)) {
        const double lo = mt == DS_BYTE ? DS_BYTE_MIN : mt == DS_INT ? DS_INT_MIN : DS_LONG_MIN;
        const double hi = mt == DS_BYTE ? DS_BYTE_MAX : mt == DS_INT ? DS_INT_MAX : DS_LONG_MAX;
        if (v >= lo && v <= hi)
            break;
        const int nt = mt == DS_BYTE ? DS_INT : mt == DS_INT ? DS_LONG : DS_DOUBLE;
        if (int rc = var_retype(mv, nt, ds_nobs()))
            return rc;
        cmp_printchange(var_name(mv), mt, nt);
        mt = nt;
    }
    ds_putnum(mv, obs, v);
    return 0;
}

int mrg_addusingobs(int obs, mrg_using& u, const unsigned char* rec)
{
    // The whole row is blanked first, because variables without a using counterpart would
    // otherwise keep whatever the row held. The row must already exist, as after mrg_addobs.
    for (int m = 1; m <= ds_nvar(); ++m) {
        if (ds_isstrtype(var_type(m)))
            ds_putstrz(m, obs, "");
        else
            ds_putnum(m, obs, DS_MISSING);
    }
    for (std::size_t v = 0; v < u.map.size(); ++v)
        if (u.map[v])
            if (int rc = mrg_storecell(u, int(v) + 1, u.map[v], obs, rec))
                return rc;
    return 0;
}

void obs_copy(int from, int to)
{
    std::vector<unsigned char> rec(static_cast<std::size_t>(ds_obsarea.stride));
    ds_getrecord(rec.data(), from, ds_obsarea.stride);
    ds_putrecord(rec.data(), to, ds_obsarea.stride);
}

int mrg_addobs()
{
    ds_obsarea_t& a = ds_obsarea;
    // One row is always left spare. With room for 1000 and 999 in use, one more is asked for.
    // Success is judged by the room there is afterwards, not by the return code.
    if (a.nobs >= a.mobs - 1) {
        const int rc = ds_growobs(a.nobs - a.mobs + 2);
        if (a.nobs >= a.mobs - 1)
            return err_msg(rc ? rc : 901);
    }
    ++a.nobs;
    return 0;
}

int mrg_replacecell(mrg_using& u, int uv, int mv, int obs, const unsigned char* rec)
{
    mrg_using::cell_undo was{mv, obs, 0, {}};
    if (ds_isstrtype(var_type(mv))) {
        char buf[DS_STRMAX + 2];
        was.text = ds_getstr(mv, obs, buf);
    } else {
        was.value = ds_getnum(mv, obs);
    }
    // Recorded before the store, so that a store that fails is covered as well.
    u.cell_undos.push_back(std::move(was));
    return mrg_storecell(u, uv, mv, obs, rec);
}

// Cells go back first, while the rows and variables they refer to still exist; then labels, the
// observation count nobs and the added variables.
void mrg_undo(mrg_using& u, int nobs)
{
    // Newest first, so a cell replaced twice ends with its first value.  A
    // value put back into a variable the command promoted fits: promotion
    // only widens.
    for (auto c = u.cell_undos.rbegin(); c != u.cell_undos.rend(); ++c) {
        if (ds_isstrtype(var_type(c->var)))
            ds_putstrz(c->var, c->obs, c->text.c_str());
        else
            ds_putnum(c->var, c->obs, c->value);
    }
    u.cell_undos.clear();
    for (const auto& l : u.label_undos) {
        std::snprintf(ds_vartab.lbl[l.var - 1], 33, "%s", l.lblname.c_str());
        var_setlabel(l.var, l.varlabel.c_str());
    }
    u.label_undos.clear();
    ds_obsarea.nobs = nobs;
    std::vector<int> added;
    for (int v = u.mnvar + 1; v <= ds_nvar(); ++v)
        added.push_back(v);
    // Undoing: a failure has printed its message, the merge's own code stands.
    if (!added.empty())
        (void)var_dropset(added.data(), int(added.size()));
    ds_charmerge(true, false);
}

// Reads from where the file stands, so the records must have been used up or passed with
// mrg_skiprecs.
int mrg_readlabels(mrg_using& u) { return read_labels(u.in, u.h, false); }
