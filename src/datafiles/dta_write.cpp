// Writing the dataset in memory as a dataset file (release 113, or 110 for
// the old format).
//
// The file is written under a temporary name in the target's folder and
// renamed over the target only after every byte was written, so a failed
// save never destroys the file that was there.  Every field is written least
// significant byte first, as the header declares, on any host.
#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "zanto/data/chars.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/datafiles/dtafile.h"
#include "zanto/core/fileio.h"
#include "zanto/data/labels.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nobj.h"
#include "zanto/core/paths.h"
#include "zanto/core/pending_file.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/workers.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/data/varlabels.h"
#include "dta_private.h"

using namespace dta_detail;

dta_writecounts dta_detail::dta_writestats;
long (*dta_detail::dta_pwrite)(int, const void*, std::size_t, std::int64_t) = nullptr;
void (*dta_detail::dta_startwriteback)(int, std::int64_t, std::int64_t) = nullptr;

namespace {

// Writes through the sticky error flag; checked once at the end.
struct writer {
    int fd;
    void put(const void* p, std::size_t n)
    {
        if (n < dta_ioblock / 2) {
            fio_writechk(fd, p, n);
        } else if (!fio_state.write_error && plat_write(fd, p, n) != long(n)) {
            // A block of records in one system call; a short count is a
            // failed write, as for the file layer's pieces.
            fio_state.write_error = true;
        }
    }
    void field(const char* text, std::size_t width)
    {
        std::vector<char> f(width, 0);
        std::size_t n = std::min(std::strlen(text), width - 1);
        std::memcpy(f.data(), text, n);
        put(f.data(), width);
    }
};

// What a record's bytes take on their way to the file: numbers in the old
// missing-value coding (offset, type), zeros after each text's NUL (offset,
// width), numbers with their bytes swapped (offset, width).
struct record_fixups {
    std::vector<std::pair<std::uint32_t, int>> oldcells, strcells, numcells;
    bool none() const { return oldcells.empty() && strcells.empty() && numcells.empty(); }
};

void fix_record(unsigned char* rec, const record_fixups& fx)
{
    for (const auto& [off, cw] : fx.strcells) {
        unsigned char* c = rec + off;
        int k = 0;
        while (k < cw && c[k] != 0)
            ++k;
        for (; k < cw; ++k)
            c[k] = 0;
    }
    for (const auto& [off, t] : fx.oldcells)
        if (ds_loadnum(t, rec + off) >= DS_MISSING)
            ds_putnum_old(t - 5, rec + off, DS_MISSING);
    for (const auto& [off, cw] : fx.numcells)
        fio_byteswap(rec + off, cw);
}

// A worker's block for the records on their way to the file (threads live
// for one parallel call, so each block goes with its thread).
unsigned char* gather_block(std::size_t n)
{
    thread_local std::vector<unsigned char> buf;
    if (buf.size() < n)
        buf.resize(n);
    return buf.data();
}

// Writes the records of observations 1..nobs (their first width bytes, fixed
// for the file) from the descriptor's position on, and leaves it after them.
// Has the system start writing pieces already in the page cache to the
// disk, from a thread of its own, one piece after another for as long as
// the writers write: the disk works while the rest is written, on an idle
// disk and on a busy one alike, and a busy disk makes that thread wait,
// never the writers.  Room for every piece is made before the writers
// start, so handing one over allocates nothing; pieces not reached when the
// writers are done are left to the final wait for the disk.
class writeback_starter {
public:
    writeback_starter(int fd, std::size_t most) : fd_(fd) { ranges_.reserve(most); }
    writeback_starter(const writeback_starter&) = delete;
    writeback_starter& operator=(const writeback_starter&) = delete;
    ~writeback_starter()
    {
        if (thread_.joinable())
            plat_stopthread(thread_, m_, wake_, stop_);
    }
    // False when no thread can be had: the pieces then wait for the end.
    bool start()
    {
        try {
            thread_ = plat_quietthread([this] { run(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }
    void add(std::int64_t offset, std::int64_t n)
    {
        {
            const std::lock_guard<std::mutex> lock(m_);
            if (ranges_.size() == ranges_.capacity())
                return;
            ranges_.emplace_back(offset, n);
        }
        wake_.notify_one();
    }
    // The pieces handed over.
    long handed()
    {
        const std::lock_guard<std::mutex> lock(m_);
        return long(ranges_.size());
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || next_ < ranges_.size(); });
            if (stop_)
                return;
            const auto [offset, n] = ranges_[next_++];
            lock.unlock();
            start_(fd_, offset, n);
            lock.lock();
        }
    }

    const int fd_;
    using start_fn = void (*)(int, std::int64_t, std::int64_t);
    const start_fn start_ = dta_startwriteback != nullptr ? dta_startwriteback : plat_startwriteback;
    std::mutex m_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges_;
    std::size_t next_ = 0;
    std::thread thread_;
};

// Pieces of about dta_ioblock bytes are handed out to worker threads in
// order; each writes its own part of the file at its place: straight from
// the data area where the records lie one after another as the file holds
// them, else gathered into the worker's block.  The pieces go to the page
// cache as fast as it takes them; for a durable save each written piece is
// handed to the write-back thread, and the save waits for the disk once, at
// the end.  A short or failed write sets the sticky error flag and stops the
// pieces not yet started; so does a Break, polled between pieces, which the
// caller finds pending.
void write_records(int fd, int nobs, std::size_t width, const record_fixups& fx, bool durable)
{
    if (fio_state.write_error)
        return;
    const std::int64_t start = plat_seek(fd, 0, 1);
    if (start < 0) {
        fio_state.write_error = true;
        return;
    }
    const std::size_t b = std::max<std::size_t>(dta_ioblock / width, 2);
    const unsigned char* const base = ds_obsarea.xtraptr;
    const std::uint32_t* const index = ds_obsarea.index;
    const std::size_t stride = std::size_t(std::uint32_t(ds_obsarea.stride));
    const bool straight = fx.none() && stride == width;
    auto* const pwrite = dta_pwrite != nullptr ? dta_pwrite : plat_pwrite;
    std::atomic<bool> failed{false};
    std::atomic<long> pieces{0};
    // A piece is cut at each block and at each end of a worker's share, and
    // a share holds at least one block: at most two pieces per block.
    std::optional<writeback_starter> writeback;
    if (durable) {
        writeback.emplace(fd, 2 * (std::size_t(nobs) / b + 1));
        if (!writeback->start())
            writeback.reset();
    }
    auto piece = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end && !failed.load(std::memory_order_relaxed);) {
            const std::size_t k = std::min(b, end - i);
            const std::size_t bytes = k * width;
            const unsigned char* out;
            if (straight && ds_records_in_order(std::int64_t(i) + 1, int(k))) {
                out = base + std::size_t(index[i]) * stride;
            } else {
                unsigned char* block = gather_block(bytes);
                for (std::size_t j = 0; j < k; ++j) {
                    unsigned char* rec = block + j * width;
                    std::memcpy(rec, base + std::size_t(index[i + j]) * stride, width);
                    fix_record(rec, fx);
                }
                out = block;
            }
            if (pwrite(fd, out, bytes, start + std::int64_t(i) * std::int64_t(width)) != long(bytes)) {
                failed.store(true, std::memory_order_relaxed);
                return;
            }
            if (writeback)
                writeback->add(start + std::int64_t(i) * std::int64_t(width), std::int64_t(bytes));
            pieces.fetch_add(1, std::memory_order_relaxed);
            i += k;
        }
    };
    const int steps = int(std::min<std::size_t>(b, INT_MAX / 2));
    const bool all = plat_parallel(std::size_t(nobs), b, piece, [&] { return brk_poll(steps) != 0; });
    dta_writestats.pieces += pieces.load();
    if (writeback)
        dta_writestats.writebacks += writeback->handed();
    if (!all || failed.load() || plat_seek(fd, start + std::int64_t(nobs) * std::int64_t(width), 0) < 0)
        fio_state.write_error = true;
}

bool label_wanted(const char* name, int nsave, bool orphans)
{
    if (orphans)
        return true;
    for (int v = 1; v <= nsave; ++v)
        if (std::strcmp(ds_vartab.lbl[v - 1], name) == 0)
            return true;
    return lang_labelinuse(name);
}

bool owner_saved(const char* owner, int nsave)
{
    if (std::strcmp(owner, "_dta") == 0)
        return true;
    const int v = var_find(owner);
    return v >= 1 && v <= nsave;
}

}  // namespace

int dta_save(bool replace, bool labels, bool orphans, bool oldformat, bool allvars, bool durable)
{
    ds_obsarea_t& a = ds_obsarea;
    const int nsave = allvars ? a.nvar : var_esamplelast();
    const bool swap = host_bigendian();
    if (int rc = fname_defext("dta"))
        return rc;
    const std::string target = fname_buf;

    // The file is written beside the file it replaces (the final target of a
    // link; a device or FIFO is refused) and renamed over it at the end.
    std::string dest;
    plat_kind kind = PLAT_NONE;
    if (int rc = fio_writetarget(target.c_str(), FIO_WRITE | FIO_REGULAR | (replace ? FIO_REPLACE : 0), dest, kind))
        return rc;
    // Replacing a file that is not there only notes so, as opening it would.
    if (kind == PLAT_NONE && replace)
        err_file(698, target.c_str());
    // The temporary is closed and erased on every way out short of the
    // rename: an error, a Break, an allocation that fails half way.
    fio_pendingfile out;
    if (!out.create(dest))
        return fio_writefailed(target.c_str(), 603);
    const int fd = out.fd();
    // The replacement keeps the permissions of the file it replaces.
    if (kind == PLAT_FILE)
        plat_copymode(dest.c_str(), fd);
    fio_clearerr();
    writer w{fd};

    // Header and descriptors.
    dta_header h;
    h.release = std::uint8_t(oldformat ? DTA_OLDRELEASE : DTA_RELEASE);
    h.nvar = std::int16_t(nsave);
    h.nobs = a.nobs;
    lex_copyn(h.datalabel, a.datalabel, sizeof h.datalabel);
    dta_writeheader(fd, h);
    std::vector<unsigned char> types(static_cast<std::size_t>(nsave));
    for (int v = 0; v < nsave; ++v)
        types[std::size_t(v)] = std::uint8_t(oldformat ? typecode_toletter(ds_vartab.typ[v]) : ds_vartab.typ[v]);
    w.put(types.data(), types.size());
    for (int v = 0; v < nsave; ++v)
        w.field(ds_vartab.varlist[v], 33);
    std::vector<unsigned char> srt(std::size_t(nsave + 1) * 2, 0);
    for (int k = 0; k < nsave && ds_vartab.srt[k] && ds_vartab.srt[k] <= nsave; ++k)
        put16(srt.data() + 2 * k, std::int16_t(ds_vartab.srt[k]), swap);
    w.put(srt.data(), srt.size());
    for (int v = 0; v < nsave; ++v)
        w.field(ds_vartab.fmt[v], 12);
    for (int v = 0; v < nsave; ++v)
        w.field(ds_vartab.lbl[v], 33);
    for (int v = 0; v < nsave; ++v) {
        const char* text = static_cast<const char*>(nobj_find(ds_vartab.varlist[v], NOBJ_VARLABEL, nullptr));
        w.field(text ? text : "", 81);
    }

    // Characteristics: type 1, length, owner, name, text with its NUL.
    {
        std::vector<char> text(DS_CHARMAXLEN + 2);
        std::vector<unsigned char> rec(DTA_CHARBUF);
        char owner[40], name[40];
        for (void* p = ds_charnext(nullptr, nullptr, owner, name, text.data()); p;
             p = ds_charnext(p, nullptr, owner, name, text.data())) {
            if (!owner_saved(owner, nsave))
                continue;
            const std::size_t tl = std::min<std::size_t>(std::strlen(text.data()), DS_CHARMAXLEN);
            const std::int32_t len = std::int32_t(33 + 33 + tl + 1);
            std::fill(rec.begin(), rec.begin() + 5 + len, 0);
            rec[0] = 1;
            put32(rec.data() + 1, len, swap);
            std::memcpy(rec.data() + 5, owner, std::min<std::size_t>(std::strlen(owner), 32));
            std::memcpy(rec.data() + 38, name, std::min<std::size_t>(std::strlen(name), 32));
            std::memcpy(rec.data() + 71, text.data(), tl);
            w.put(rec.data(), 5 + std::size_t(len));
        }
        const unsigned char end[5] = {};
        w.put(end, 5);
    }

    // Data: the records of every observation, in pieces of about dta_ioblock bytes.
    const std::size_t width =
        nsave ? std::size_t(ds_vartab.mapi[nsave - 1] + ds_typewidth(ds_vartab.typ[nsave - 1])) : 0;
    if (width > 0 && a.nobs > 0) {
        // Old format: every missing value is written as the old "." of its
        // type, in the buffer only, so memory keeps its values whatever the
        // outcome of the write.
        std::vector<std::pair<std::uint32_t, int>> oldcells;  // offset, type
        if (oldformat)
            for (int v = 0; v < nsave; ++v)
                if (ds_isnumtype(ds_vartab.typ[v]))
                    oldcells.emplace_back(std::uint32_t(ds_vartab.mapi[v]), ds_vartab.typ[v]);
        // String cells: the bytes after a text's NUL are whatever memory held
        // (an earlier dataset, a dropped variable); the file gets zeros, so
        // it never carries old data and the same dataset writes the same bytes.
        std::vector<std::pair<std::uint32_t, int>> strcells;  // offset, width
        for (int v = 0; v < nsave; ++v)
            if (ds_isstrtype(ds_vartab.typ[v]) && ds_vartab.typ[v] > 1)
                strcells.emplace_back(std::uint32_t(ds_vartab.mapi[v]), ds_vartab.typ[v]);
        std::vector<std::pair<std::uint32_t, int>> numcells;
        if (swap)
            for (int v = 0; v < nsave; ++v)
                if (ds_isnumtype(ds_vartab.typ[v]) && ds_typewidth(ds_vartab.typ[v]) > 1)
                    numcells.emplace_back(std::uint32_t(ds_vartab.mapi[v]), ds_typewidth(ds_vartab.typ[v]));
        const record_fixups fx{std::move(oldcells), std::move(strcells), std::move(numcells)};
        write_records(fd, a.nobs, width, fx, durable);
    }

    // Value-label tables.
    if (labels) {
        char name[40];
        int len = 0;
        for (void* p = nobj_next(nullptr, name, NOBJ_VALLABEL, &len); p; p = nobj_next(p, name, NOBJ_VALLABEL, &len)) {
            if (!label_wanted(name, nsave, orphans))
                continue;
            const auto* t = static_cast<const lbl_table*>(p);
            const std::size_t size = lbl_size(t);
            std::vector<unsigned char> block(size);
            std::memcpy(block.data(), t, size);
            if (swap)
                for (std::size_t k = 0; k < 2 + 2 * std::size_t(t->n); ++k)
                    fio_byteswap(block.data() + 4 * k, 4);
            unsigned char head[4];
            put32(head, std::int32_t(size), swap);
            w.put(head, 4);
            w.field(name, 36);
            w.put(block.data(), size);
        }
    }

    // A Break while the file was being written: it is not written at all.
    if (break_rc) {
        fio_clearerr();
        return RC_BREAK;
    }
    // A write error the system reports only at the close counts as well;
    // the bytes reach the disk before the rename makes them the file.
    if (durable && !fio_state.write_error)
        ++dta_writestats.syncs;
    if (fio_state.write_error) {
        out.discard();
        fio_clearerr();
        return err_file(699, target.c_str());
    }
    // A file that could not be completed or put in place says why: one that
    // may not be replaced (another user's in a shared folder) is 608.
    const bool closed = out.close(durable);
    if (!closed || !out.place()) {
        const int rc = fio_writefailed(target.c_str(), closed ? 608 : 699);
        fio_clearerr();
        return rc;
    }
    out_textin(OUT_TEXT, "file " + target + " saved");
    out_nl();
    a.changed = false;
    mac_set("S_FN", target.c_str());
    mac_set("S_FNDATE", h.timestamp);
    return 0;
}
