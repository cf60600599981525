// The graph stream: the byte store of one recorded graph.  Records are
// appended to a 16384-byte buffer that spills whole to the run's temporary
// file of kind "G"; reading streams the file back through the same buffer,
// never past the bytes written for this graph, so a shorter graph never
// reads the stale tail of a longer one.  A graph that never filled the
// buffer is replayed from memory.  The same reader serves an existing .gph
// file (the named-file flag).
//
// Values are written least significant byte first and decoded byte by byte,
// so the layout does not depend on the machine; a stream whose byte-order
// byte is not 2 reads every multi-byte value most significant byte first.
#include <cstdint>
#include <cstring>

#include "zanto/core/fileio.h"
#include "zanto/render/grec.h"
#include "zanto/core/lex.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"

namespace {

// Spills when a value of n bytes would not fit behind what is buffered;
// false when recording has stopped (not writing, or the spill failed).
[[gnu::noinline]] bool room_slow(grec_stream* s, int n)
{
    if (s->mode != GREC_WRITING)
        return false;
    if (s->length + n >= GREC_BUFSIZE)
        grec_spill(s);
    return s->mode == GREC_WRITING;
}

inline bool room_for(grec_stream* s, int n)
{
    if (s->mode == GREC_WRITING && s->length + n < GREC_BUFSIZE)
        return true;
    return room_slow(s, n);
}

template <int N>
void store_le(grec_stream* s, std::uint64_t v)
{
    unsigned char* p = s->buffer + s->length;
    for (int i = 0; i < N; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    s->length += N;
}

// The checks every read makes: the sticky error, then the mode.
bool can_read(grec_stream* s)
{
    if (s->error)
        return false;
    if (s->mode != GREC_READING) {
        s->error = GREC_ENOTREAD;
        return false;
    }
    return true;
}

// Makes n unread bytes available, refilling as often as the file gives more;
// false with error 5 when the data ends first (no value is made of stale
// bytes).
bool have(grec_stream* s, int n)
{
    while (s->length - s->position < n) {
        const int before = s->length - s->position;
        if (grec_fill(s) != 0 || s->length - s->position <= before) {
            s->error = GREC_EEND;
            return false;
        }
    }
    return true;
}

bool seek_start(grec_stream* s) { return plat_seek(s->descriptor, 0, 0) == 0; }

}  // namespace

// ---- Life cycle ------------------------------------------------------------------------

int grec_streamcreate(grec_stream* s)
{
    if (s->open) {
        s->error = GREC_EOPEN;
        return s->descriptor;
    }
    char name[PATH_BUFSIZE];
    tmp_filename(name, sizeof name, 'G', 0);
    fname_absolute(name);
    // A file left under the name is erased (a missing one needs no erase
    // and no wait for the unlink time-out).
    if (plat_stat(name) != PLAT_NONE)
        fio_erase(name);
    // Created anew, owner-only: an existing file or a link planted under the
    // name makes the open fail instead of writing through it.
    plat_writeopen made;
    const int fd = plat_openwrite(name, PLAT_W_NEW | PLAT_W_PRIVATE, made);
    if (fd < 0) {
        s->error = GREC_EFILE;
        return fd;
    }
    s->descriptor = fd;
    lex_copyn(s->filename, name, sizeof s->filename);
    s->open = 1;
    s->created = 1;
    s->byteorder = GREC_BYTEORDER;
    s->mode = GREC_IDLE;
    return fd;
}

int grec_streamopen(grec_stream* s, const char* name)
{
    if (s->open) {
        s->error = GREC_EOPEN;
        return 1;
    }
    if (name) {
        s->descriptor = plat_openread(name);
        lex_copyn(s->filename, name, sizeof s->filename);
    } else {
        s->filename[0] = '\0';
    }
    s->created = 0;
    if (s->descriptor < 0) {
        s->error = GREC_EFILE;
        return 1;
    }
    s->open = 1;
    grec_readrewind(s);
    return 0;
}

void grec_streamdelete(grec_stream* s)
{
    if (!s || !s->open)
        return;
    plat_close(s->descriptor);
    // Only the run's own temporary file is erased: a .gph file opened for
    // reading belongs to the user.
    if (s->created && s->filename[0])
        fio_erase(s->filename);
    s->created = 0;
    s->open = 0;
    s->mode = GREC_IDLE;
    s->error = GREC_ENONE;
}

// ---- Writing ----------------------------------------------------------------------------

void grec_writebegin(grec_stream* s)
{
    if (s->open)
        grec_writerewind(s);
}

void grec_writerewind(grec_stream* s)
{
    s->error = GREC_ENONE;
    s->mode = GREC_WRITING;
    if (s->spilled) {
        s->spilled = 0;
        // Without the rewind the new graph would land behind the old one.
        if (!seek_start(s))
            s->mode = GREC_IDLE;
    }
    s->position = s->length = 0;
}

void grec_putbyte(grec_stream* s, int b)
{
    if (s->mode != GREC_WRITING)
        return;
    s->buffer[s->length++] = static_cast<unsigned char>(b);
    if (s->length == GREC_BUFSIZE)
        grec_spill(s);
}

void grec_putshort(grec_stream* s, int v)
{
    if (room_for(s, 2))
        store_le<2>(s, static_cast<std::uint16_t>(v));
}

void grec_putint(grec_stream* s, std::int32_t v)
{
    if (room_for(s, 4))
        store_le<4>(s, static_cast<std::uint32_t>(v));
}

void grec_putdouble(grec_stream* s, double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if (room_for(s, 8))
        store_le<8>(s, bits);
}

void grec_spill(grec_stream* s)
{
    s->spilled += s->length;
    if (fio_write(s->descriptor, s->buffer, static_cast<std::size_t>(s->length)) == s->length) {
        s->lastlength = s->length;
        s->length = 0;
    } else {
        s->mode = GREC_IDLE;
    }
}

// ---- Reading ------------------------------------------------------------------------------

int grec_rewindread(grec_stream* s)
{
    if (s->mode == GREC_IDLE)
        return 1;
    if (s->mode == GREC_WRITING)
        grec_flushtail(s);
    grec_readrewind(s);
    return s->mode == GREC_IDLE ? 1 : 0;
}

void grec_flushtail(grec_stream* s)
{
    if (s->spilled && s->length) {
        s->spilled += s->length;
        if (fio_write(s->descriptor, s->buffer, static_cast<std::size_t>(s->length)) != s->length)
            s->mode = GREC_IDLE;
    }
    s->lastlength = s->length;
}

void grec_readrewind(grec_stream* s)
{
    s->error = GREC_ENONE;
    s->mode = GREC_READING;
    s->readback = 0;
    if (s->namedfile || s->spilled) {
        s->position = s->length = 0;
        if (!seek_start(s)) {
            s->mode = GREC_IDLE;
            return;
        }
        grec_fill(s);
    } else {
        s->position = 0;
        s->length = s->lastlength;
    }
}

int grec_fill(grec_stream* s)
{
    // A recording read from memory, or one whose file has been read to the
    // end, has nothing more: the buffer is left as it is, so that a value cut
    // short at the end does not disturb the next replay from memory.
    if (!s->open || (!s->namedfile && s->readback >= s->spilled))
        return 1;
    const int unread = s->length - s->position;
    if (unread > 0 && s->position > 0)
        std::memmove(s->buffer, s->buffer + s->position, static_cast<std::size_t>(unread));
    s->position = 0;
    s->length = unread;
    const int room = GREC_BUFSIZE - unread;
    if (s->namedfile) {
        const long got = fio_read(s->descriptor, s->buffer + unread, static_cast<std::size_t>(room));
        if (got <= 0) {
            s->mode = GREC_IDLE;
            return 1;
        }
        s->length = unread + static_cast<int>(got);
        return 0;
    }
    const std::int64_t left = s->spilled - s->readback;
    const int want = left < room ? static_cast<int>(left) : room;
    const long got = fio_read(s->descriptor, s->buffer + unread, static_cast<std::size_t>(want));
    if (got != want) {
        s->mode = GREC_IDLE;
        return 1;
    }
    s->readback += want;
    s->length = unread + want;
    return 0;
}

bool grec_readready(grec_stream* s, int n) { return can_read(s) && have(s, n); }

void grec_readtext(grec_stream* s, char* buf, std::size_t size, int n)
{
    if (s->error)
        return;
    std::size_t kept = 0;
    for (int i = 0; i < n; ++i) {
        const int b = grec_readbyte(s);
        if (kept + 1 < size)
            buf[kept++] = static_cast<char>(static_cast<unsigned char>(b));
    }
    if (size)
        buf[kept] = '\0';
}
