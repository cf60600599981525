// Sizing and laying out the dataset's memory: the per-variable tables (sized
// once by maxvar), the data area (observation index + fixed-width records),
// the start-up allocation with its fallback to defaults, and the
// reallocation behind `set memory`, which carries the named objects across
// through a temporary file image.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/core/mem.h"
#include "zanto/core/nobj.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"
#if __has_include("zanto/core/fileio.h") && __has_include("zanto/core/paths.h")
#include "zanto/core/fileio.h"
#include "zanto/core/paths.h"
// With this defined, ds_setmemory moves the named objects through a temporary file. Without it the
// save and load steps drop out, and the objects are neither freed nor reread.
#define ZANTO_HAVE_FILEIO 1
#endif

// Builds the program's data memory in two parts: tables with one slot per variable, and a single
// block holding the observation index followed by the records. Start-up reads the preferences,
// allocates the tables, then lays out the block, and repeats this with the default amounts if the
// requested ones cannot be had. The tables must come first, because the layout takes its limit on
// variables from them. A later change of memory replaces only the block and empties the dataset,
// while the tables stay. The three globals here carry the state between the steps.
ds_vartab_t ds_vartab;
ds_obsarea_t ds_obsarea;
ds_memsettings_t ds_memsettings;

namespace {

constexpr std::size_t default_memory = 1048576;
constexpr std::size_t smallest_memory = 102400;
constexpr int default_maxvar = 2048;
constexpr int largest_maxvar = 32767;
constexpr int smallest_matsize = 10, largest_matsize = 800;
constexpr int default_matsize = 40;

// Rounds the address up, not the offset, so the result is aligned even when the block itself is
// not. With base at 0x1008 and off 4, the sum 0x100C goes up to 0x1010, and base + 8 is returned.
unsigned char* round_up16(unsigned char* base, std::size_t off)
{
    std::uintptr_t b = reinterpret_cast<std::uintptr_t>(base);
    std::uintptr_t x = (b + off + 15) & ~std::uintptr_t(15);
    return base + (x - b);
}

unsigned char* round_down16(unsigned char* base, std::size_t off)
{
    std::uintptr_t b = reinterpret_cast<std::uintptr_t>(base);
    std::uintptr_t x = (b + off) & ~std::uintptr_t(15);
    return base + (x - b);
}

// Stores the pointer even when it is null, so that after a failure part way ds_freetables can tell
// the tables that exist from the one that was refused. The zeroed bytes matter: an empty name or a
// 0 entry reads as "none".
template <class T>
bool alloc_table(T*& p, std::size_t bytes, const char* tag)
{
    p = static_cast<T*>(mem_alloctrack(bytes, tag));
    if (p == nullptr)
        return false;
    std::memset(static_cast<void*>(p), 0, bytes);
    return true;
}

template <class T>
void free_table(T*& p)
{
    if (p != nullptr)
        mem_free(static_cast<void*>(p));
    p = nullptr;
}

void print_in(unsigned char cls, const std::string& text, bool markup)
{
    out_classguard guard(cls);
    if (markup)
        out_qtx(text);
    else
        out_text(text);
}

}  // namespace

// The defaults are stored first and replaced only by numbers within range. The memory amount is
// not checked here; ds_startmem swaps one that is too small for the default.
void ds_memprefs()
{
    settings.matsize = default_matsize;
    settings.maxvar = default_maxvar;
    ds_memsettings.memory = default_memory;
    ds_memsettings.memory = win_reggetuint("mem_pl_w", "memory", unsigned(default_memory));
    // Stored numbers out of range (a file damaged or edited by hand) would
    // make every start fail or take gigabytes: the default is used, with a
    // note.  maxvar runs to the largest variable number the 16-bit sort and
    // by tables hold; matsize has the range of `set matsize`.
    const int maxvar = win_reggetint("mem_pl_w", "maxvar", default_maxvar);
    if (maxvar < default_maxvar || maxvar > largest_maxvar)
        set_storedignored("maxvar", maxvar, default_maxvar);
    else
        settings.maxvar = maxvar;
    const int matsize = win_reggetint("mem_pl_w", "matsize", default_matsize);
    if (matsize < smallest_matsize || matsize > largest_matsize)
        set_storedignored("matsize", matsize, default_matsize);
    else
        settings.matsize = matsize;
}

bool ds_alloctables()
{
    ds_vartab_t& t = ds_vartab;
    const std::size_t mv = std::size_t(settings.maxvar > 0 ? settings.maxvar : default_maxvar);
    // Other buffers are sized from these lengths, so they are set before anything is allocated.
    // For 2048 variables maxlrecl is 24576, macrolen 67784 and conslen 67800.
    t.maxlrecl = int(12 * mv);
    t.macrolen = int(33 * mv + 200);
    t.conslen = int(33 * mv + 216);
    // The chain stops at the first refusal, and ds_inittables then frees what was obtained. The
    // sort list gets one 16-bit entry more than maxvar, because a 0 must still fit after a list
    // that names maxvar variables.
    bool ok = alloc_table(t.vl_vr, 4 * mv + 4, "vl_vr") && alloc_table(t.mapi, 4 * mv, "mapi") &&
              alloc_table(t.srt, 2 * mv + 2, "srt") && alloc_table(t.lbl, 33 * mv, "lbl") &&
              alloc_table(t.fmt, 12 * mv, "fmt") && alloc_table(t.varlist, 33 * mv, "varlist") &&
              alloc_table(t.typ, mv, "typ") && alloc_table(t.by, 2 * mv + 2, "by") &&
              alloc_table(t.vl_rcp, 8 * mv + 8, "vl_rcp") && alloc_table(t.macexp, std::size_t(t.macrolen), "macexp");
    // The scratch string arena is sized from macrolen and conslen.
    if (ok)
        ok = mac_scratch_init() == 0;
    return ok;
}

void ds_freetables()
{
    mem_state.n = 0;
    if (mac_scratch.base != nullptr)
        mac_scratch_free();
    ds_vartab_t& t = ds_vartab;
    free_table(t.macexp);
    free_table(t.vl_rcp);
    free_table(t.by);
    free_table(t.typ);
    free_table(t.varlist);
    free_table(t.fmt);
    free_table(t.lbl);
    free_table(t.srt);
    free_table(t.mapi);
    free_table(t.vl_vr);
}

// Returns true on failure, the opposite of ds_alloctables. maxmaxvar keeps the number the tables
// were really sized for, which ds_layout relies on later even if settings.maxvar has changed
// since.
bool ds_inittables()
{
    mem_state.n = 0;
    bool ok = ds_alloctables();
    if (!ok)
        ds_freetables();
    ds_obsarea.nvar = 0;
    ds_obsarea.nvar_committed = 0;
    if (ok) {
        ds_vartab.srt[0] = 0;
        ds_vartab.maxmaxvar = settings.maxvar;
    }
    return !ok;  // failure flag
}

// Tests whether a matrix work area of this size could be had, by allocating it and giving it back
// at once; true means refused. For matsize 40 it asks for 40 * 51 * 8 = 16320 bytes. The setting
// changes only on success.
bool ds_matsizeprobe(int matsize)
{
    const std::size_t n = std::size_t(matsize > 0 ? matsize : 1);
    const std::size_t bytes = n * (n + 11) * 8;
    void* p = mem_xalloc(bytes);
    if (p == nullptr)
        return true;
    mem_free(p);
    settings.matsize = matsize;
    ds_memsettings.matsize_probe = p;
    ds_memsettings.matsize_bytes = bytes;
    return false;
}

// The index and the records lie in one block, so one mem_free releases both and the pointers into
// it are cleared together. It can be called again without harm. The amount in
// ds_memsettings.memory is left as it is.
void ds_freearea()
{
    ds_obsarea_t& a = ds_obsarea;
    if (a.begin_of_memory != nullptr)
        mem_free(a.begin_of_memory);
    a.begin_of_memory = nullptr;
    a.index = nullptr;
    a.index_identity = false;
    a.cur_tm = 0;
    a.xtraptr = a.cddaptr = a.vlblptr = nullptr;
    a.memsize = 0;
    a.nvar = a.nobs = a.lrecl = a.stride = a.mvar = a.mobs = a.tobs = 0;
    a.nvar_committed = 0;
}

// Returns 0, 3 for a size that cannot be laid out, 5 when the block is refused, or 6 when the
// matrix probe fails. Any previous block must be released first, since begin_of_memory is simply
// overwritten. After a nonzero result no block from this call is held.
int ds_layout(std::size_t size)
{
    if (size < 1024)
        return 3;
    // Each observation costs 204 bytes: a 4-byte index entry and a 200-byte record; 16 bytes are
    // set aside for alignment. 1048576 bytes give 1048560 / 204 = 5140 observations. The test for
    // 1024 above keeps the subtraction from wrapping round.
    const std::size_t count = (size - 16) / 204;
    if (count < 20)
        return 3;
    if (count > std::size_t(INT32_MAX))
        return 3;
    void* block = mem_xalloc(size);
    if (block == nullptr)
        return 5;
    ds_obsarea_t& a = ds_obsarea;
    a.begin_of_memory = static_cast<unsigned char*>(block);
    a.index = static_cast<std::uint32_t*>(block);
    a.cur_tm = size;
    ds_memsettings.memory = size;
    // The probe runs while the block is held, so it shows that both fit at the same time. Running
    // it earlier would not prove that.
    if (ds_matsizeprobe(settings.matsize)) {
        ds_freearea();
        return 6;
    }
    // The index starts as the identity, entry i naming record i, and index_identity records that
    // fact. The flag must be dropped whenever entries are reordered.
    for (std::size_t i = 0; i < count; ++i)
        a.index[i] = std::uint32_t(i);
    a.index_identity = true;
    unsigned char* end = round_down16(a.begin_of_memory, size);
    a.xtraptr = round_up16(a.begin_of_memory, 4 * count);
    a.cddaptr = a.vlblptr = end;
    a.memsize = std::size_t(end - a.xtraptr);
    a.tobs = std::int32_t(count);
    std::size_t mobs = a.memsize / 200;
    // Dropping the remainder in count can leave room for one record more. With an aligned block of
    // 4503 bytes, count is 21, the index ends at 96 and the record area is 4400 bytes, enough for
    // 22. It is cut to 4200 rounded down to 4192, a multiple of 16 that keeps the end aligned, and
    // both limits become 20.
    if (count < mobs) {
        // The records would outnumber the index: cut the record area.
        const std::size_t f = (200 * count) & ~std::size_t(15);
        a.memsize = f;
        a.cddaptr = a.vlblptr = a.xtraptr + f;
        mobs = f / 200;
        a.tobs = std::int32_t(mobs);
    }
    a.mobs = std::int32_t(mobs);
    a.lrecl = 200;
    a.stride = 0;  // set by the first variable added
    // Never more variables than the per-variable tables hold.
    const int tables = ds_vartab.maxmaxvar > 0 ? ds_vartab.maxmaxvar : settings.maxvar;
    // A 200-byte record has room for at most 200 one-byte variables, and smaller tables lower the
    // limit further.
    a.mvar = tables < 200 ? tables : 200;
    a.nvar = a.nobs = 0;
    a.nvar_committed = 0;
    a.changed = false;
    a.tempvars = false;
    if (ds_vartab.srt != nullptr)
        ds_vartab.srt[0] = 0;
    return 0;
}

// Tables come before the block because ds_layout reads maxmaxvar. If the layout fails, the tables
// are released too, so that a second attempt starts from nothing.
int ds_startmem()
{
    nobj_init();
    if (ds_inittables())
        return 5;
    if (ds_memsettings.memory == 0 || ds_memsettings.memory < smallest_memory)
        ds_memsettings.memory = default_memory;
    int rc = ds_layout(ds_memsettings.memory);
    if (rc)
        ds_freetables();
    return rc;
}

int ds_startmemfallback()
{
    ds_memsettings_t& m = ds_memsettings;
    // The requests are noted before the first attempt, which may itself replace the memory amount.
    // ds_memnote compares them later with what was obtained.
    m.requested_memory = m.memory;
    m.requested_maxvar = settings.maxvar;
    m.requested_matsize = settings.matsize;
    m.fallback = false;
    int rc = ds_startmem();
    if (rc == 0)
        return 0;
    m.fallback = true;
    m.memory = default_memory;
    settings.maxvar = default_maxvar;
    settings.matsize = default_matsize;
    // When the request was already the defaults, a second attempt would ask for the same amounts,
    // so the first error is returned.
    if (m.requested_memory == default_memory && m.requested_maxvar == default_maxvar &&
        m.requested_matsize == default_matsize)
        return rc;
    // The window form shows these four lines in one start-up message box;
    // the console has no box, and the note of ds_memnote follows anyway.
    return ds_startmem();
}

namespace {
// Whole megabytes are shown as M, anything else as k with the rest dropped: 1048576 gives "1M",
// 102400 gives "100k" and 1500000 gives "1464k".
std::string memamount(std::size_t bytes)
{
    char buf[40];
    if (bytes % 1048576 == 0)
        std::snprintf(buf, sizeof buf, "%uM", unsigned(bytes / 1048576));
    else
        std::snprintf(buf, sizeof buf, "%uk", unsigned(bytes / 1024));
    return buf;
}
}  // namespace


// Prints nothing unless the fallback was used. The left column shows the amounts in force, the
// right one those requested.
void ds_memnote()
{
    const ds_memsettings_t& m = ds_memsettings;
    if (!m.fallback)
        return;
    std::string s;
    s += "\n\nNote: Zanto has been initialized with{col 45}instead of\n";
    s += "{col 13}{hline 25}{col 45}{hline 24}\n";
    s += "{cmd}{col 13}. set memory  " + memamount(m.memory) + "{col 45}. set memory  " +
         memamount(m.requested_memory) + "\n";
    s += "{col 13}. set matsize " + std::to_string(settings.matsize) + "{col 45}. set matsize " +
         std::to_string(m.requested_matsize) + "\n\n";
    s += "{txt}{p 7 7}\n";
    s += "because the operating system refused to provide\n";
    s += "sufficient memory for the requested amounts.\n";
    s += "Amounts are determined by your preferences and,\n";
    s += "except on Mac OS 9, invocation options.\n";
    s += "You may use the {cmd:set} command to reset\n";
    s += "current amounts and, optionally, preferences.\n";
    s += "Specify {cmd:set}'s {cmd:permanent} option\n";
    s += "if you wish to change your preferences.\n";
    s += "Your preferences are currently\n";
    s += "\n";
    // The stored preferences are read again, because the requested amounts may have come from
    // invocation options instead.
    unsigned pmem = win_reggetuint("mem_pl_w", "memory", unsigned(m.memory));
    int pmat = win_reggetint("mem_pl_w", "matsize", settings.matsize);
    s += "{cmd}{col 13}. set memory  " + memamount(pmem) + ", permanent\n";
    s += "{col 13}. set matsize " + std::to_string(pmat) + ", permanent\n";
    s += "{txt}\n";
    print_in(OUT_TEXT, s, true);
}

#ifdef ZANTO_HAVE_FILEIO
// Writes the named-object store to a new temporary file: 0, 7 (cannot
// create) or 8 (short write; the file is erased).
int ds_savestore(char* name)
{
    tmp_newname(name, 500);
    const int fd = fio_open(name, FIO_WRITE | FIO_REPLACE | FIO_QUIET);
    if (fd < 0)
        return 7;
    // The write's success is judged only by the shared error flag, so an older error has to be
    // cleared first and the flag read after the file is closed.
    fio_clearerr();
    nobj_writeall(fd);
    fio_close(fd);
    if (fio_state.write_error) {
        fio_erase(name);
        return 8;
    }
    return 0;
}

// Reads the image back and erases the file.
void ds_loadstore(const char* name)
{
    // Failures here are only reported on the screen. The caller gets no code, and the file is
    // erased in either case.
    const int fd = fio_open(name, FIO_QUIET);
    if (fd < 0) {
        print_in(OUT_ERROR, "tmp file vanished; macros etc. lost\n", false);
    } else {
        if (nobj_readall(fd) != 0)
            print_in(OUT_ERROR, "error reading temp file\n", false);
        fio_close(fd);
    }
    fio_erase(name);
}
#endif

// Asking for the size in force leaves the data untouched; any other accepted size drops the
// dataset. Returns 3 for too small an amount, 7 or 8 when the objects cannot be saved, and 5 when
// the old size had to be restored, whatever ds_layout's own reason was.
int ds_setmemory(std::size_t size)
{
    if (size == ds_memsettings.memory && ds_obsarea.begin_of_memory != nullptr)
        return 0;
    if (size < smallest_memory)
        return 3;
#ifdef ZANTO_HAVE_FILEIO
    char tmpname[500];
    // Saving comes first: if it fails, nothing has been freed yet and the program goes on as
    // before.
    if (int rc = ds_savestore(tmpname))
        return rc;
    nobj_freeall();
#endif
    // The old amount is read before ds_layout, which overwrites it even when the matrix probe then
    // fails. The old block is freed before the new one is requested, so the two need not fit side
    // by side.
    const std::size_t old = ds_memsettings.memory;
    ds_freearea();
    int result = 0;
    if (ds_layout(size) != 0) {
        if (ds_layout(old) != 0) {
            // Neither the new nor the old size: the program cannot go on.
            print_in(OUT_ERROR, "Memory reallocation failed\n", false);
#ifdef ZANTO_HAVE_FILEIO
            fio_erase(tmpname);
#endif
            std::exit(900);
        }
        result = 5;
    }
#ifdef ZANTO_HAVE_FILEIO
    ds_loadstore(tmpname);
#endif
    return result;
}
