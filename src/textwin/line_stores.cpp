// The text windows' line stores: the Results window's in-memory ring and the
// Viewer's spool file.  Lines are opaque byte strings numbered from 1; a find
// starts from the nearest of the oldest line, the newest line and the line
// found last, so painting consecutive rows walks one link per row.
#include <cstdlib>
#include <cstring>
#include <new>

#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/textwin/textwin.h"

// Stores each line as a record: an 8-byte pair of lengths (the previous line's, then its own) and
// the text, so a walk steps either way by adding or subtracting lengths. The ring keeps its
// records in one memory block with an open slot at tail, and an append drops the oldest lines
// whose room it needs. The spool writes its records to a temporary file and reads them back one at
// a time into a buffer. In both, append and replace move tail and nextnum, and a find remembers
// its result in found and foundnum. This counter adds up the ring links walked.
std::uint64_t resw_ringsteps = 0;

// ---- The ring ------------------------------------------------------------------------------

namespace {

unsigned char* ring_mem(resw_ring* r) { return reinterpret_cast<unsigned char*>(r); }

// Slots follow texts of any length and so may be unaligned; hence memcpy.
std::int32_t word(resw_ring* r, std::uint32_t off)
{
    std::int32_t v;
    std::memcpy(&v, ring_mem(r) + off, 4);
    return v;
}
void setword(resw_ring* r, std::uint32_t off, std::int32_t v) { std::memcpy(ring_mem(r) + off, &v, 4); }
// The length of the line before this slot; -1 when there is none, -2 at the base after a wrap.
std::int32_t back_of(resw_ring* r, std::uint32_t slot) { return word(r, slot); }
// The length of the slot's own line; -1 at the open tail, -2 at the slot where writing wrapped.
std::int32_t fwd_of(resw_ring* r, std::uint32_t slot) { return word(r, slot + 4); }
void setslot(resw_ring* r, std::uint32_t slot, std::int32_t back, std::int32_t fwd)
{
    setword(r, slot, back);
    setword(r, slot + 4, fwd);
}

// The slot after a line's slot along the forward links (the base after the wrap slot).
std::uint32_t next_slot(resw_ring* r, std::uint32_t slot)
{
    // A 5-byte line at 100 leads to 100 + 8 + 5 = 113. If 113 is marked -2 it holds no line.
    std::uint32_t next = slot + 8 + static_cast<std::uint32_t>(fwd_of(r, slot));
    if (fwd_of(r, next) == -2)
        next = r->base;
    return next;
}
// The slot before a slot along the back links.
std::uint32_t prev_slot(resw_ring* r, std::uint32_t slot)
{
    const std::int32_t back = back_of(r, slot);
    // The line before the base ends at the wrap slot, whose own back word still holds that line's
    // length.
    if (back == -2)
        return r->wrapslot - static_cast<std::uint32_t>(back_of(r, r->wrapslot)) - 8;
    return slot - static_cast<std::uint32_t>(back) - 8;
}

// Only the start of the chain moves. The new oldest slot loses its back length, because the bytes
// before it are free to be overwritten.
void drop_oldest(resw_ring* r)
{
    ++r->oldestnum;
    if (r->oldestnum >= r->nextnum) {  // that was the newest line
        r->oldest = RESW_NONE;
        r->oldestnum = r->nextnum;
        return;
    }
    r->oldest = next_slot(r, r->oldest);
    setword(r, r->oldest, -1);
}

// Drops the oldest lines while their slots begin in [from, to).
void clear_range(resw_ring* r, std::uint32_t from, std::uint32_t to)
{
    while (r->oldest != RESW_NONE && r->oldest >= from && r->oldest < to)
        drop_oldest(r);
}

}  // namespace

// The caller's memory has to hold the header as well; for malloc the header's size is added. Slots
// are offsets from the start of the block.
resw_ring* resw_ringinit(std::size_t size, void* memory)
{
    resw_ring* r;
    std::size_t total;
    std::uint32_t owned = 0;
    if (memory) {
        if (size < 1000)
            return nullptr;
        total = size;
        r = static_cast<resw_ring*>(memory);
    } else {
        if (size < 1000)
            size = 1000;
        total = size + sizeof(resw_ring);
        r = static_cast<resw_ring*>(std::malloc(total));
        if (!r)
            return nullptr;
        owned = static_cast<std::uint32_t>(total);
    }
    if (total > 0x7FFFFFF0u) {
        if (owned)
            std::free(r);
        return nullptr;
    }
    r->base = sizeof(resw_ring);
    r->end = static_cast<std::uint32_t>(total);
    r->oldest = RESW_NONE;
    r->tail = r->base;
    r->wrapslot = RESW_NONE;
    r->found = RESW_NONE;
    r->oldestnum = r->nextnum = 1;
    r->foundnum = 0;
    // Zero for the caller's memory, which resw_ringfree then leaves alone.
    r->owned = owned;
    setslot(r, r->tail, -1, -1);
    return r;
}

void resw_ringfree(resw_ring* ring)
{
    if (ring && ring->owned)
        std::free(ring);
}

// Returns the new line's number, or 0 for bad arguments or a line too long even for an emptied
// ring, which is tested before any line is dropped.
int resw_ringappend(resw_ring* r, const void* data, int length)
{
    if (!r || length < 0)
        return 0;
    const auto L = static_cast<std::uint64_t>(length);
    r->found = RESW_NONE;
    // The line needs its slot, its text and the next tail slot. The 64-bit length keeps the sum
    // from overflowing.
    if (!(r->tail + 8 + L + 8 < r->end)) {
        if (!(r->base + 8 + L + 8 < r->end))
            return 0;
        // Wrap to the base: the lines between the tail and the end go now.
        clear_range(r, r->tail + 8, r->end);
        // From here a forward walk reaching the old tail goes on at the base, and a backward walk
        // from the base returns through wrapslot.
        setword(r, r->tail + 4, -2);
        r->wrapslot = r->tail;
        clear_range(r, r->base, r->base + 8);
        r->tail = r->base;
        setslot(r, r->tail, -2, -1);
    }
    const auto len = static_cast<std::uint32_t>(length);
    // With the tail at 100 and 20 bytes of text, the text takes 108 to 127 and the new tail slot
    // 128 to 135, so lines whose slots begin in 108 to 135 must go first.
    clear_range(r, r->tail + 8, r->tail + 8 + len + 8);
    setword(r, r->tail + 4, length);
    if (len)
        std::memcpy(ring_mem(r) + r->tail + 8, data, len);
    const std::uint32_t newtail = r->tail + 8 + len;
    setslot(r, newtail, length, -1);
    if (r->oldest == RESW_NONE) {
        r->oldest = r->tail;
        r->oldestnum = r->nextnum;
        setword(r, r->oldest, -1);
    }
    r->tail = newtail;
    return static_cast<int>(r->nextnum++);
}

// Takes the newest line off, then appends, so a text that fits gets the same number.
int resw_ringreplace(resw_ring* r, const void* data, int length)
{
    if (!r)
        return 0;
    if (back_of(r, r->tail) != -1 && r->oldest != RESW_NONE) {
        const std::uint32_t newest = prev_slot(r, r->tail);
        r->found = RESW_NONE;
        --r->nextnum;
        if (newest == r->oldest) {
            r->oldest = RESW_NONE;
            r->tail = r->base;
            setslot(r, r->tail, -1, -1);
            r->oldestnum = r->nextnum;
        } else {
            setword(r, newest + 4, -1);
            r->tail = newest;
        }
    }
    return resw_ringappend(r, data, length);
}

// Returns a pointer into the ring, not a copy: a later append may overwrite it. Numbers no longer
// or not yet held give null.
const unsigned char* resw_ringline(resw_ring* r, int n, int* length)
{
    if (length)
        *length = 0;
    if (!r || n < 1 || static_cast<std::uint32_t>(n) < r->oldestnum || static_cast<std::uint32_t>(n) >= r->nextnum)
        return nullptr;
    const auto un = static_cast<std::uint32_t>(n);
    std::uint32_t slot;
    long steps;  // > 0 forward, < 0 backward
    const std::uint32_t from_old = un - r->oldestnum, from_new = r->nextnum - un;
    if (from_old < from_new) {
        slot = r->oldest;
        steps = from_old;
    } else {
        slot = r->tail;
        steps = -static_cast<long>(from_new);
    }
    if (r->found != RESW_NONE) {
        if (r->foundnum == un) {
            if (length)
                *length = fwd_of(r, r->found);
            return ring_mem(r) + r->found + 8;
        }
        const long d = static_cast<long>(un) - static_cast<long>(r->foundnum);
        if (std::labs(d) < std::labs(steps)) {
            slot = r->found;
            steps = d;
        }
    }
    for (; steps > 0; --steps, ++resw_ringsteps)
        slot = next_slot(r, slot);
    for (; steps < 0; ++steps, ++resw_ringsteps)
        slot = prev_slot(r, slot);
    r->found = slot;
    r->foundnum = un;
    if (length)
        *length = fwd_of(r, slot);
    return ring_mem(r) + slot + 8;
}

// ---- The spool -----------------------------------------------------------------------------

namespace {

std::uint32_t spool_counter = 0;

// Skips the seek when the file already stands at off. A filepos of 0 also marks an unknown
// position after a failure, so offset 0 is sought each time.
bool spool_seek(view_spool* s, std::int64_t off)
{
    if (s->filepos == off && off != 0)
        return true;
    if (plat_seek(s->fd, off, 0) != off) {
        s->filepos = 0;
        return false;
    }
    s->filepos = off;
    return true;
}

void write_links(view_spool* s, std::int64_t off, std::int32_t back, std::int32_t len)
{
    const std::int32_t w[2] = {back, len};
    if (!spool_seek(s, off))
        return;
    if (plat_write(s->fd, w, 8) == 8)
        s->filepos = off + 8;
    else
        s->filepos = 0;
}

void write_bytes(view_spool* s, std::int64_t off, const void* data, int len)
{
    if (len <= 0 || !spool_seek(s, off + 8))
        return;
    if (plat_write(s->fd, data, static_cast<std::size_t>(len)) == len)
        s->filepos = off + 8 + len;
    else
        s->filepos = 0;
}

bool read_word(view_spool* s, std::int64_t off, std::int32_t* v)
{
    if (!spool_seek(s, off))
        return false;
    if (plat_read(s->fd, v, 4) != 4) {
        plat_seek(s->fd, 0, 0);
        s->filepos = 0;
        return false;
    }
    s->filepos = off + 4;
    return true;
}

// Reads the record at off into the buffer; its length (0 for a damaged record).
int read_record(view_spool* s, std::int64_t off)
{
    std::int32_t len = 0;
    ++s->reads;
    if (!read_word(s, off + 4, &len))
        return 0;
    if (len < 0 || len > s->bufsize) {
        plat_seek(s->fd, 0, 0);
        s->filepos = 0;
        return 0;
    }
    if (len > 0) {
        if (plat_read(s->fd, s->buffer, static_cast<std::size_t>(len)) != len) {
            plat_seek(s->fd, 0, 0);
            s->filepos = 0;
            return 0;
        }
        s->filepos = off + 8 + len;
    }
    return len;
}

// Returns 0, the sentinel's offset, at the end or on a failed read. The sentinel's length is 0, so
// stepping from it gives 8, the first line.
std::int64_t step_next(view_spool* s, std::int64_t off)
{
    if (off >= s->tail)
        return 0;
    std::int32_t len = 0;
    if (!read_word(s, off + 4, &len) || len < 0)
        return 0;
    const std::int64_t next = off + 8 + len;
    return next >= s->tail ? 0 : next;
}

// No record stands at tail, so lastlen serves as its back link. With 5 bytes at 8 and 3 at 21,
// stepping from 21 gives 21 - 5 - 8 = 8.
std::int64_t step_prev(view_spool* s, std::int64_t off)
{
    if (off >= s->tail)
        return s->tail - s->lastlen - 8;
    std::int32_t back = 0;
    if (!read_word(s, off, &back) || back < 0)
        return 0;
    const std::int64_t prev = off - back - 8;
    return prev < 0 ? 0 : prev;
}

bool spool_create(view_spool* s)
{
    const std::string name = view_spoolname(s);
    plat_writeopen w;
    s->fd = plat_openwrite(name.c_str(), PLAT_W_REPLACE | PLAT_W_REGULAR | PLAT_W_PRIVATE, w);
    return s->fd >= 0;
}

bool spool_ready(view_spool* s) { return s && (s->fd >= 0 || view_spoolreopen(s)); }

}  // namespace

std::string view_spoolname(const view_spool* s)
{
    char buf[PATH_BUFSIZE];
    tmp_filename(buf, sizeof buf, 'i', s->filenum);
    return buf;
}

view_spool* view_spoolnew(int buffersize)
{
    if (buffersize < 2)
        buffersize = 2;
    auto* s = new (std::nothrow) view_spool;
    if (!s)
        return nullptr;
    s->buffer = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(buffersize)));
    if (!s->buffer) {
        delete s;
        return nullptr;
    }
    s->bufsize = buffersize;
    s->filenum = ++spool_counter;
    if (!spool_create(s)) {
        std::free(s->buffer);
        delete s;
        return nullptr;
    }
    view_spoolreset(s);
    return s;
}

// Writes the sentinel, an empty record at offset 0 whose back length of -1 ends backward walks.
// Lines start at 8, which leaves 0 free to mean no line.
void view_spoolreset(view_spool* s)
{
    if (!s)
        return;
    if (s->fd >= 0) {
        s->filepos = -1;  // force the seek to offset 0
        write_links(s, 0, -1, 0);
    }
    s->tail = 8;
    s->lastlen = 0;
    s->nextnum = 1;
    s->found = 0;
    s->foundnum = 0;
    s->filepos = 8;
}

// Returns true on failure and false on success, the reverse of view_spoolreopen.
bool view_spoolclear(view_spool* s)
{
    if (!s)
        return true;
    if (s->fd >= 0)
        plat_close(s->fd);
    s->fd = -1;
    plat_unlink(view_spoolname(s).c_str());
    if (!spool_create(s)) {
        s->fd = -1;
        return true;
    }
    view_spoolreset(s);
    return false;
}

void view_spoolclose(view_spool* s)
{
    if (!s || s->fd < 0)
        return;
    plat_close(s->fd);
    s->fd = -1;
}

// Restores only the handle: tail, lastlen and the numbers stayed in memory and must still match
// the file.
bool view_spoolreopen(view_spool* s)
{
    if (!s)
        return false;
    if (s->fd >= 0)
        return true;
    plat_writeopen w;
    s->fd = plat_openwrite(view_spoolname(s).c_str(), PLAT_W_EXISTING, w);
    s->filepos = 0;
    return s->fd >= 0;
}

void view_spoolfree(view_spool* s)
{
    if (!s)
        return;
    if (s->fd >= 0)
        plat_close(s->fd);
    plat_unlink(view_spoolname(s).c_str());
    std::free(s->buffer);
    delete s;
}

// Refuses a line longer than the buffer, which view_spoolline could not read back. The cached line
// stays valid, as existing records do not move.
int view_spoolappend(view_spool* s, const void* data, int length)
{
    if (!s || length < 0 || length > s->bufsize || !spool_ready(s))
        return 0;
    write_links(s, s->tail, s->lastlen, length);
    write_bytes(s, s->tail, data, length);
    s->tail += 8 + length;
    s->lastlen = length;
    return s->nextnum++;
}

int view_spoolreplace(view_spool* s, const void* data, int length)
{
    if (!s || length < 0 || length > s->bufsize || !spool_ready(s))
        return 0;
    if (s->nextnum > 1) {
        // With 5 bytes at 8 and 3 at 21, tail goes from 32 back to 21. The back link there, 5,
        // becomes lastlen and must be read before the append overwrites it.
        s->tail = s->tail - s->lastlen - 8;
        std::int32_t back = 0;
        if (!read_word(s, s->tail, &back) || back < 0)
            back = 0;
        s->lastlen = back;
        --s->nextnum;
        if (s->foundnum >= s->nextnum)
            s->found = 0, s->foundnum = 0;
    }
    return view_spoolappend(s, data, length);
}

// Returns the spool's single buffer, which the next call overwrites. An unreadable record gives
// the buffer with length 0, not null.
const unsigned char* view_spoolline(view_spool* s, int n, int* length)
{
    if (length)
        *length = 0;
    if (!s || n < 1 || n >= s->nextnum || !spool_ready(s))
        return nullptr;
    const int from_new = s->nextnum - 1 - n;
    std::int64_t off;
    long steps;
    if (n <= from_new) {
        off = 0;
        steps = n;
    } else {
        off = s->tail - s->lastlen - 8;
        steps = -from_new;
    }
    if (s->found != 0) {
        const long d = static_cast<long>(n) - s->foundnum;
        if (d == 0 || std::labs(d) < std::labs(steps)) {
            off = s->found;
            steps = d;
        }
    }
    // A failed step ends at the sentinel, whose length is 0.
    for (; steps > 0 && (off = step_next(s, off)) != 0; --steps) {}
    for (; steps < 0 && (off = step_prev(s, off)) != 0; ++steps) {}
    const int len = read_record(s, off);
    // Offset 0 means the walk failed, so the cache keeps its earlier line.
    if (off != 0) {
        s->found = off;
        s->foundnum = n;
    }
    if (length)
        *length = len;
    return s->buffer;
}
