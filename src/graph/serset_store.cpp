// The serset store: the table of contents, one temporary file per serset, the
// current serset's header and its record window, and the accessors the graph
// devices read.  Files are touched only when a record outside the window is
// wanted or the serset stops being current; appending fills the window and
// writes it in one piece.
#include <algorithm>
#include <cmath>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "zanto/data/dataset.h"
#include "zanto/core/fileio.h"
#include "zanto/core/lex.h"
#include "zanto/data/command_record.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/graph/serset.h"

// Keeps a table of sersets in temporary files and holds one of them, the current one, in the
// global ser_state. Building runs ser_reset, ser_addvar for the variables, ser_new, which claims a
// slot, then ser_append per record; ser_setcurrent brings a stored serset back from its file.
// Records pass through one shared window whose first record is number fobs, and both ser_append
// and ser_record write out a changed window before reusing it. A record pointer therefore holds
// only until a later call moves the window. The header reaches the file only through
// ser_flush(true), which ser_release calls.
ser_state_t ser_state;

namespace {

ser_state_t& st = ser_state;

constexpr std::int64_t kRecordBase = SER_HDRSIZE;

// Types 1 to DS_STRMAX are strings of that many bytes, DS_BYTE to DS_DOUBLE are numbers; a value
// in between or 0 is refused.
bool valid_type(int t) { return (t >= 1 && t <= DS_STRMAX) || (t >= DS_BYTE && t <= DS_DOUBLE); }

// Records that fit in the window.
int window_records() { return st.lrecl > 0 ? SER_WINDOW / st.lrecl : 0; }

// Allocated on first use and then kept for all sersets. ser_setcurrent and ser_new call this so
// that ser_exprnum can read st.window directly.
unsigned char* window()
{
    if (!st.window) {
        static std::unique_ptr<unsigned char[]> block(new unsigned char[SER_WINDOW]);
        st.window = block.get();
    }
    return st.window;
}

// Offsets and record width from the header's storage types; false when the
// header cannot be held (a count or a type out of range).
bool layout()
{
    if (st.hdr.nv < 0 || st.hdr.nv > SER_MAXVARS || st.hdr.no < 0)
        return false;
    int off = 0;
    for (int v = 0; v < st.hdr.nv; ++v) {
        const int t = st.hdr.type[v];
        if (!valid_type(t))
            return false;
        // Fields are packed without padding: widths 5 and 8 give offsets 0 and 5 and a record
        // width of 13. A number may thus lie at an unaligned address.
        st.offset[v] = off;
        off += ds_typewidth(t);
    }
    st.lrecl = off;
    return true;
}

// The first error is kept until ser_takeerror clears it; later ones are not recorded over it.
void note_ioerr(int code)
{
    if (!st.ioerr)
        st.ioerr = code;
}

bool write_at(std::int64_t offset, const void* buf, std::size_t n)
{
    if (plat_seek(st.fd, offset, 0) != offset)
        return false;
    const auto* p = static_cast<const unsigned char*>(buf);
    // One call may take only part of the bytes, so the rest is offered again. A return of 0 counts
    // as failure, or the loop would not end.
    while (n > 0) {
        const long w = plat_write(st.fd, p, n);
        if (w <= 0)
            return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

bool read_at(std::int64_t offset, void* buf, std::size_t n)
{
    if (plat_seek(st.fd, offset, 0) != offset)
        return false;
    auto* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
        const long r = plat_read(st.fd, p, n);
        // End of file is a failure too: callers ask only for bytes the file ought to hold.
        if (r <= 0)
            return false;
        p += r;
        n -= std::size_t(r);
    }
    return true;
}

// The name comes from the file number, not the slot, so an entry keeps its file when ser_moveentry
// gives it another slot.
void set_filename(int id) { tmp_filename(st.fname, sizeof st.fname, 'J', std::uint32_t(st.toc[id].fileno)); }

// Opens the current serset's file when it is not open: the existing file
// for reading and writing once it has been written, else a new one created
// exclusively and readable by the owner only.  Never through a symbolic link.
bool open_file()
{
    if (st.fd >= 0)
        return true;
    ser_tocentry& e = st.toc[st.tocidx];
    plat_writeopen w;
    if (e.written) {
        st.fd = plat_openwrite(st.fname, PLAT_W_EXISTING, w);
        return st.fd >= 0;
    }
    const int create = PLAT_W_NEW | PLAT_W_PRIVATE;
    st.fd = plat_openwrite(st.fname, create, w);
    if (st.fd < 0 && plat_stat(st.fname) != PLAT_NONE) {
        // A leftover of an earlier run under the same instance number: the
        // name is ours, so it goes (unlinking never follows a link) and the
        // file is created afresh.
        plat_unlink(st.fname);
        st.fd = plat_openwrite(st.fname, create, w);
    }
    if (st.fd < 0)
        return false;
    // Set as soon as the file exists, before any byte is in it: later opens then expect an
    // existing file, and erase_entry knows there is one to unlink.
    e.written = 1;
    return true;
}

void close_file()
{
    if (st.fd >= 0)
        plat_close(st.fd);
    st.fd = -1;
}

// Builds the name in its own buffer because st.fname belongs to the current serset. For the
// current serset the callers close the file first.
void erase_entry(int id)
{
    ser_tocentry& e = st.toc[id];
    if (e.fileno != 0 && e.written) {
        char name[PATH_BUFSIZE];
        tmp_filename(name, sizeof name, 'J', std::uint32_t(e.fileno));
        plat_unlink(name);
    }
    e = ser_tocentry{};
}

// Writes nothing. st.fname keeps its value, so ser_ioerrmsg can still name the file after a
// release or drop.
void clear_current()
{
    close_file();
    st.inuse = false;
    st.tocidx = -1;
    st.wdirty = false;
}

void error_line(const std::string& text)
{
    out_classguard g;
    out_err(text + "\n");
}

}  // namespace

// ---- Table of contents and the current serset ------------------------------------

void ser_inittoc()
{
    for (ser_tocentry& e : st.toc)
        e = ser_tocentry{};
    clear_current();
}

int ser_curid(int* id)
{
    const int r = st.inuse ? st.tocidx : -1;
    if (id)
        *id = r;
    return r;
}

int ser_nobs() { return st.inuse ? st.hdr.no : -1; }
int ser_nvars() { return st.inuse ? st.hdr.nv : -1; }

bool ser_exists(int id) { return id >= 0 && id < SER_MAXSETS && st.toc[id].fileno != 0; }

// Returns true on failure. A serset that is already current is left alone, since its header and
// window may be newer than its file.
bool ser_setcurrent(int n)
{
    if (!ser_exists(n))
        return true;
    if (st.inuse && st.tocidx == n)
        return false;
    // The old serset must be written and closed before st.fd, st.hdr and the window are taken
    // over.
    ser_release();
    st.tocidx = n;
    set_filename(n);
    bool ok = st.toc[n].written && open_file();
    if (ok)
        ok = read_at(0, &st.hdr, sizeof st.hdr) && layout() && st.lrecl <= SER_MAXLRECL;
    if (ok) {
        // The header must describe records the file holds.
        const std::int64_t need = kRecordBase + std::int64_t(st.hdr.no) * st.lrecl;
        ok = plat_filesize(st.fd) >= need;
    }
    if (!ok) {
        // Failure also costs the entry: its file is unlinked and the slot freed. The serset
        // released above is not brought back, so none is current.
        close_file();
        erase_entry(n);
        st.tocidx = -1;
        st.hdr = ser_set{};
        return true;
    }
    for (int v = 0; v < st.hdr.nv; ++v) {
        st.hdr.name[v][SER_NAMELEN - 1] = '\0';
        st.hdr.fmt[v][SER_FMTLEN - 1] = '\0';
    }
    // An fobs equal to the record count means an empty window: the first ser_record must read the
    // file, and a first ser_append starts at the window's beginning.
    st.fobs = st.hdr.no;
    st.hdr.dirty = 0;
    st.wdirty = false;
    st.inuse = true;
    window();
    return false;
}

void ser_select(int n)
{
    if (n < 0) {
        ser_release();
        return;
    }
    if (!(st.inuse && st.tocidx == n))
        ser_setcurrent(n);
}

int ser_release()
{
    if (!st.inuse)
        return 0;
    const int rc = ser_flush(true);
    const int id = st.tocidx;
    clear_current();
    if (rc)
        erase_entry(id);  // its file no longer matches what it should hold
    return rc;
}

// Unlike ser_release it saves nothing, and unlike ser_dropcur it leaves the table entry and the
// file in place.
void ser_forget() { clear_current(); }

int ser_reset()
{
    // The header is emptied even when the release fails, so the code returned concerns the old
    // serset, not the new one.
    const int rc = ser_release();
    st.hdr = ser_set{};
    st.lrecl = 0;
    return rc;
}

// ---- Building ------------------------------------------------------------------------

bool ser_addvar(const char* name, int type, const char* format)
{
    ser_set& h = st.hdr;
    if (h.nv >= SER_MAXVARS)
        return true;
    const int v = h.nv++;
    lex_copyn(h.name[v], name, SER_NAMELEN);
    lex_copyn(h.fmt[v], format, SER_FMTLEN);
    h.type[v] = std::uint8_t(type);
    // Starting values for a running minimum and maximum: DS_MISSING serves as a very large number,
    // so the first value replaces both. Strings have neither and get missing twice.
    h.min[v] = DS_MISSING;
    h.max[v] = ds_isstrtype(type) ? DS_MISSING : -DS_MISSING;
    return false;
}

int ser_new()
{
    // ser_reset or ser_release must come first, since the assignments below would lose an open
    // file and unsaved records.
    assert(!st.inuse);
    if (st.hdr.nv == 0)
        return err_msg(RC_TOOFEWVARS);
    int id = 0;
    while (id < SER_MAXSETS && st.toc[id].fileno != 0)
        ++id;
    if (id == SER_MAXSETS) {
        error_line("too many sersets");
        return 1001;
    }
    if (!layout())
        return err_msg(RC_SYNTAX);
    if (st.lrecl > SER_MAXLRECL) {
        error_line("serset:  too many string variables");
        return RC_TOOMANYVARS;
    }
    // The slot is claimed only after all checks, so a refused header leaves the table unchanged.
    // Slots are reused, but the file number keeps rising. No file is created yet; the first flush
    // that has something to write does that.
    st.toc[id].fileno = ++st.filecounter;
    st.toc[id].written = 0;
    st.tocidx = id;
    set_filename(id);
    st.fd = -1;
    st.fobs = st.hdr.no;
    st.hdr.dirty = 1;
    st.wdirty = false;
    st.inuse = true;
    window();
    return 0;
}

// The bytes returned still hold whatever the window held before, so the caller must fill the whole
// record, and do so before another call moves the window.
unsigned char* ser_append()
{
    if (!st.inuse)
        return nullptr;
    ser_set& h = st.hdr;
    unsigned char* p;
    // With 13-byte records, a 40-byte window and fobs 0, records 0 to 2 fit in 39 bytes; record 3
    // would need 52, so the window is written and fobs becomes 3.
    if (h.no >= st.fobs && (std::int64_t(h.no) - st.fobs + 1) * st.lrecl <= SER_WINDOW) {
        p = window() + std::size_t(h.no - st.fobs) * std::size_t(st.lrecl);
        ++h.no;
    } else {
        // Flushed before the count goes up, so the write covers only finished records and a
        // failure leaves the count as it was.
        if (int rc = ser_flush(false)) {
            note_ioerr(rc);
            return nullptr;
        }
        st.fobs = h.no++;
        p = window();
    }
    h.dirty = 1;
    st.wdirty = true;
    return p;
}

void ser_finishminmax()
{
    ser_set& h = st.hdr;
    // A maximum still at its starting value means no value was seen, so it becomes missing like
    // the minimum.
    for (int v = 0; v < h.nv; ++v)
        if (h.max[v] == -DS_MISSING)
            h.max[v] = DS_MISSING;
    h.dirty = 1;
}

int ser_flush(bool withheader)
{
    if (!st.inuse)
        return 0;
    ser_set& h = st.hdr;
    if (withheader && h.dirty) {
        if (!open_file())
            return RC_FILEOPEN;
        // Cleared before the write because the flag is part of the bytes written; it is set again
        // if the write fails.
        h.dirty = 0;
        if (!write_at(0, &h, sizeof h)) {
            h.dirty = 1;
            return RC_IOWRITE;
        }
    }
    if (st.wdirty) {
        if (st.fobs < h.no) {
            if (!open_file())
                return RC_FILEOPEN;
            // From fobs to the last record, but no more than the window holds. If the write fails
            // wdirty stays set, so the records still count as unsaved.
            const std::int64_t n = std::min<std::int64_t>(std::int64_t(h.no) - st.fobs, window_records());
            if (!write_at(kRecordBase + std::int64_t(st.fobs) * st.lrecl, window(), std::size_t(n * st.lrecl)))
                return RC_IOWRITE;
        }
        st.wdirty = false;
    }
    return 0;
}

// ---- Reading -------------------------------------------------------------------------

unsigned char* ser_record(int i)
{
    if (!st.inuse || i < 0 || i >= st.hdr.no)
        return nullptr;
    // The arithmetic alone proves the record is loaded: a read fills the window as far as records
    // exist, and appends continue directly behind them.
    if (i >= st.fobs && (std::int64_t(i) - st.fobs + 1) * st.lrecl <= SER_WINDOW)
        return window() + std::size_t(i - st.fobs) * std::size_t(st.lrecl);
    // Unsaved appended records would otherwise be overwritten by the read below.
    if (int rc = ser_flush(false)) {
        note_ioerr(rc);
        return nullptr;
    }
    // The window restarts at record i and reads ahead, so going forward costs one read per window.
    // With 10 records, room for 3 and i = 8, two are read.
    const std::int64_t n = std::min<std::int64_t>(std::int64_t(st.hdr.no) - i, window_records());
    if (!open_file() || !read_at(kRecordBase + std::int64_t(i) * st.lrecl, window(), std::size_t(n * st.lrecl))) {
        st.fobs = st.hdr.no;  // the window holds nothing
        note_ioerr(RC_IOREAD);
        return nullptr;
    }
    st.fobs = i;
    st.wdirty = false;
    return window();
}

int ser_vartype(int v) { return st.inuse && v >= 0 && v < st.hdr.nv ? st.hdr.type[v] : 0; }
double ser_varmin(int v) { return st.inuse && v >= 0 && v < st.hdr.nv ? st.hdr.min[v] : DS_MISSING; }
double ser_varmax(int v) { return st.inuse && v >= 0 && v < st.hdr.nv ? st.hdr.max[v] : DS_MISSING; }
const char* ser_varname(int v) { return st.inuse && v >= 0 && v < st.hdr.nv ? st.hdr.name[v] : ""; }
const char* ser_varformat(int v) { return st.inuse && v >= 0 && v < st.hdr.nv ? st.hdr.fmt[v] : ""; }

double ser_getnum(int v, int i)
{
    const int t = ser_vartype(v);
    // Covers strings and also type 0, which ser_vartype returns when there is no such variable or
    // no serset.
    if (t <= DS_STRMAX)
        return DS_MISSING;
    const unsigned char* r = ser_record(i);
    return r ? ds_loadnum(t, r + st.offset[v]) : DS_MISSING;
}

// buf needs room for DS_STRMAX + 1 bytes; it is left empty for a numeric variable or a record that
// cannot be had.
char* ser_getstr(int v, int i, char* buf)
{
    buf[0] = '\0';
    const int t = ser_vartype(v);
    if (t < 1 || t > DS_STRMAX)
        return buf;
    const unsigned char* r = ser_record(i);
    if (!r)
        return buf;
    std::memcpy(buf, r + st.offset[v], std::size_t(t));
    buf[t] = '\0';
    return buf;
}

int ser_ioerrmsg(int code) { return code ? err_file(code, st.fname) : 0; }

// Returns 0 when ser_append or ser_record gave null without an I/O error, as for an index out of
// range; callers then supply a code of their own.
int ser_takeerror()
{
    const int rc = st.ioerr;
    st.ioerr = 0;
    return rc;
}

// ---- Dropping ------------------------------------------------------------------------

bool ser_drop(int n)
{
    if (st.inuse && st.tocidx == n) {
        ser_dropcur();
        return false;
    }
    if (!ser_exists(n))
        return true;
    erase_entry(n);
    return false;
}

int ser_dropcur()
{
    if (!st.inuse)
        return -1;
    const int id = st.tocidx;
    // Closed before it is unlinked, and not flushed, since the records are going away. The id is
    // saved first because clear_current resets it.
    clear_current();
    erase_entry(id);
    return id;
}

void ser_dropall()
{
    ser_dropcur();
    for (int id = 0; id < SER_MAXSETS; ++id)
        ser_drop(id);
}

// The file number moves with the entry, so the open file and st.fname stay valid. A slot in use,
// the current one included, is left as it is.
void ser_moveentry(int n)
{
    if (!st.inuse || ser_exists(n) || n < 0 || n >= SER_MAXSETS)
        return;
    st.toc[n] = st.toc[st.tocidx];
    st.toc[st.tocidx] = ser_tocentry{};
    st.tocidx = n;
}

// ---- Names and results -----------------------------------------------------------------

int ser_varref(const char* text, bool verbose)
{
    auto fail = [&](const std::string& what, int code) {
        if (verbose)
            error_line(what);
        return -code;
    };
    if (!st.inuse)
        return fail("no serset in use", RC_SYNTAX);
    const std::string t = text;
    int num = 0;
    if (!t.empty() && lex_isint(t.c_str()) == 0 && lex_atoi(t.c_str(), &num) == 0) {
        if (num < 1 || num > st.hdr.nv)
            return fail("serset variable " + std::to_string(num) + " not found", RC_NOTFOUND);
        return num - 1;
    }
    const std::string missing = "serset variable " + t + " not found";
    std::string want = t;
    const std::size_t dot = t.rfind('.');
    if (dot != std::string::npos) {
        // Split at the last dot: "L2.x" gives operators "L2" and name "x". The operators are
        // parsed and written out again, so the comparison uses the spelling of prs_tsop_text, not
        // the user's.
        const std::string ops = t.substr(0, dot), name = t.substr(dot + 1);
        if (name.empty() || name.size() > 32 || ops.size() >= 240)
            return fail(missing, RC_NOTFOUND);
        prs_tsop rec;
        const bool quiet = prs_tsop_quiet;
        int rc = 0;
        {
            out_classguard keep;
            // Silenced because this function reports the failure itself, and only when verbose;
            // the earlier setting is put back.
            prs_tsop_quiet = true;
            rc = prs_tsop_parse(rec, ops.c_str());
            prs_tsop_quiet = quiet;
        }
        if (rc)
            return fail(missing, RC_NOTFOUND);
        want = std::string(prs_tsop_text(&rec, true)) + name;
    }
    for (int v = 0; v < st.hdr.nv; ++v)
        if (want == st.hdr.name[v])
            return v;
    return fail(missing, RC_NOTFOUND);
}

// With no serset in use only id is set, to -1; N and k are not touched.
void ser_setr()
{
    if (!st.inuse) {
        res_r_scalar("id", -1);
        return;
    }
    res_r_scalar("N", st.hdr.no);
    res_r_scalar("k", st.hdr.nv);
    res_r_scalar("id", st.tocidx);
}

namespace {

// An argument of serset() or strserset() rounded to the nearest integer and
// made an index from 0; -1 when it is missing or out of any range.
int expr_index(double x)
{
    // 2.5 rounds to 3 and gives index 2; 0.4 rounds to 0 and gives -1. The range is tested before
    // the cast, which is undefined for values an int cannot hold.
    const double r = std::floor(x + 0.5);
    return r >= 1 && r <= 2147483647.0 ? int(r) - 1 : -1;
}

}  // namespace

// i is the variable and j the observation, both counted from 1.
double ser_exprnum(double i, double j)
{
    if (!st.inuse)
        return DS_MISSING;
    const int v = expr_index(i), o = expr_index(j);
    if (v < 0 || v >= st.hdr.nv || o < 0 || o >= st.hdr.no)
        return DS_MISSING;
    const int t = st.hdr.type[v];
    if (t <= DS_STRMAX)
        return DS_MISSING;
    // Reading back a whole serset observation by observation: the window
    // test inline, the file only when the window moves.
    const unsigned char* r;
    if (o >= st.fobs && (std::int64_t(o) - st.fobs + 1) * st.lrecl <= SER_WINDOW)
        r = st.window + std::size_t(o - st.fobs) * std::size_t(st.lrecl);
    else if (!(r = ser_record(o)))
        return DS_MISSING;
    return ds_loadnum(t, r + st.offset[v]);
}

void ser_exprstr(double i, double j, char* buf, std::size_t size)
{
    if (size == 0)
        return;
    buf[0] = '\0';
    if (!st.inuse)
        return;
    // ser_getstr takes no size, so it fills a buffer of full length and the copy then cuts the
    // value to the caller's size. An index of -1 yields an empty string.
    char value[DS_STRMAX + 1];
    ser_getstr(expr_index(i), expr_index(j), value);
    lex_copyn(buf, value, size);
}
