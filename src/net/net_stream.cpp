// Text streams, the writability test and lock of installation directories,
// and the CR LF copy of text files (zanto/net/netstream.h).
#include "zanto/net/netstream.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/core/fileio.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"

namespace {

constexpr int PROBE_MAX = 499;  // probe names "empty1" to "empty499"

void push_back(net_stream& s, int c)
{
    s.pushed = true;
    s.pushed_char = c;
    --s.count;
}

bool is_byte(int c) { return c > NS_GETC_EOF; }

// The end of a line has been read as c (CR or LF): the other one of the pair
// right behind it belongs to the line end too.
void finish_line_end(net_stream& s, int c)
{
    const int other = c == '\r' ? '\n' : '\r';
    const int d = net_stream_getc(s);
    if (is_byte(d) && d != other)
        push_back(s, d);
}

// The first "empty%d" name in dir under which nothing exists (a dangling
// symbolic link counts as something); false when all 499 are taken.
bool net_probename(const char* dir, char* out, std::size_t size)
{
    for (int n = 1; n <= PROBE_MAX; ++n) {
        char name[20];
        std::snprintf(name, sizeof name, "empty%d", n);
        path_join(out, size, dir, name);
        if (!plat_lexists(out))
            return true;
    }
    return false;
}

void locked_message(const char* dir, const char* lock)
{
    out_errline(std::string("directory ") + dir + " is\n");
    out_errline("being updated by another user or process\n");
    out_errline("\n");
    out_errline("try again later\n");
    out_errline("\n");
    out_errline("if another process or user could not possibly be updating the directory,\n");
    out_errline("then perhaps your computer crashed in the midst of an installation in the\n");
    out_errline(std::string("past -- erase the file ") + lock + "\n");
}

}  // namespace

// ---- Streams -------------------------------------------------------------------

net_stream::~net_stream()
{
    if (fd >= 0)
        fio_close(fd);
}

int net_stream_open(net_stream& s, const char* path, int kind, bool text_flag)
{
    if (s.fd >= 0)
        net_stream_close(s);
    s.position = s.count = s.filled = s.pushed_char = s.kind = 0;
    s.state = NS_CLOSED;
    s.pushed = false;
    int fd = -1;
    switch (kind) {
    case NS_READ: fd = fio_open(path, FIO_QUIET); break;
    case NS_WRITE: fd = fio_open(path, FIO_WRITE | FIO_REPLACE | FIO_QUIET | (text_flag ? FIO_TEXT : 0)); break;
    default: return 1;
    }
    if (fd <= 0) {
        if (fd == 0)
            fio_close(fd);
        return 1;
    }
    s.fd = fd;
    s.kind = kind;
    s.state = NS_OPEN;
    return 0;
}

int net_stream_close(net_stream& s)
{
    if (s.fd < 0)
        return 1;
    const bool failed = s.state == NS_ERROR;
    const int rc = fio_close(s.fd);
    s.fd = -1;
    s.state = NS_CLOSED;
    return failed || rc != 0 ? 1 : 0;
}

int net_stream_write(net_stream& s, const char* text)
{
    if (s.fd < 0 || s.state == NS_ERROR)
        return -1;
    if (s.kind == NS_READ) {
        s.state = NS_ERROR;
        return -1;
    }
    const std::size_t n = std::strlen(text);
    const long w = fio_write(s.fd, text, n);
    // Buffered input no longer matches the file position.
    s.filled = static_cast<int>(w);
    s.position = s.filled;
    if (w != static_cast<long>(n)) {
        s.state = NS_ERROR;
        return -1;
    }
    s.count += static_cast<int>(n);
    return 0;
}

int net_stream_getc(net_stream& s)
{
    if (s.pushed) {
        s.pushed = false;
        ++s.count;
        return s.pushed_char;
    }
    if (s.fd < 0 || s.state == NS_ERROR)
        return NS_GETC_ERROR;
    if (s.state == NS_EOF)
        return NS_GETC_EOF;
    if (s.position >= s.filled) {
        const long n = fio_read(s.fd, s.buffer, sizeof s.buffer);
        if (n == 0) {
            s.state = NS_EOF;
            return NS_GETC_EOF;
        }
        if (n < 0) {
            s.state = NS_ERROR;
            return NS_GETC_ERROR;
        }
        s.filled = static_cast<int>(n);
        s.position = 0;
    }
    ++s.count;
    return static_cast<signed char>(s.buffer[s.position++]);
}

int net_stream_getline(net_stream& s, char* buf, int size)
{
    if (s.fd < 0 || s.kind != NS_READ || size < 2)
        return -1;
    int n = 0;
    while (n < size - 1) {
        const int c = net_stream_getc(s);
        if (c == NS_GETC_ERROR)
            return NS_GETC_ERROR;
        if (c == NS_GETC_EOF) {
            if (n == 0)
                return 0;
            buf[n++] = '\n';  // a last line without its end gets one
            break;
        }
        if (c == '\r' || c == '\n') {
            finish_line_end(s, c);
            buf[n++] = '\n';
            break;
        }
        buf[n++] = static_cast<char>(c);
    }
    buf[n] = '\0';
    return n;
}

int net_stream_readline(net_stream& s, char* buf, int size)
{
    const int r = net_stream_getline(s, buf, size);
    if (r <= 0)
        return r;
    if (buf[r - 1] == '\n') {
        buf[r - 1] = '\0';
        return 1;
    }
    // The buffer is full: the line fits only when its end comes right now.
    const int c = net_stream_getc(s);
    if (c == NS_GETC_EOF)
        return 1;
    if (c == NS_GETC_ERROR)
        return NS_GETC_ERROR;
    if (c == '\r' || c == '\n') {
        finish_line_end(s, c);
        return 1;
    }
    push_back(s, c);
    char rest[512];
    for (;;) {
        const int k = net_stream_getline(s, rest, sizeof rest);
        if (k < 0)
            return k;
        if (k == 0 || rest[k - 1] == '\n')
            break;
    }
    return 2;
}

// ---- Installation guards -------------------------------------------------------

int net_dirwritable(const char* dir, bool report)
{
    char probe[PATH_BUFSIZE];
    bool ok = net_probename(dir, probe, sizeof probe);
    if (ok) {
        net_stream s;
        // The probe is created afresh: a name that something else took in the
        // meantime (a link included) makes the open fail, and is left alone.
        ok = net_stream_open(s, probe, NS_WRITE, false) == 0;
        if (ok) {
            const bool written = net_stream_write(s, probe) == 0;
            const bool closed = net_stream_close(s) == 0;
            fio_erase(probe);
            ok = written && closed;
        }
    }
    if (ok)
        return 0;
    if (report)
        out_errline(std::string("cannot write in directory ") + dir + "\n");
    return 603;
}

int net_lockdir(const char* dir, bool create)
{
    if (!create) {
        if (const int rc = net_dirwritable(dir, true))
            return rc;
    } else if (net_dirwritable(dir, false) != 0) {
        fio_mkdir(dir, true);
        if (const int rc = net_dirwritable(dir, true))
            return rc;
    }
    char lock[PATH_BUFSIZE];
    path_join(lock, sizeof lock, dir, "locked");
    if (plat_lexists(lock)) {
        locked_message(dir, lock);
        return 689;
    }
    // Created exclusively: of two installations that get here at once, one
    // creates the lock and the other finds it taken.
    const int fd = fio_open(lock, FIO_WRITE | FIO_QUIET);
    if (fd == -602) {
        locked_message(dir, lock);
        return 689;
    }
    if (fd < 0)
        return err_file(-fd, lock);
    (void)fio_write(fd, "locked", 6);  // the lock is the file; its text is a courtesy
    fio_close(fd);
    return 0;
}

int net_unlockdir(const char* dir)
{
    char lock[PATH_BUFSIZE];
    path_join(lock, sizeof lock, dir, "locked");
    return fio_erase(lock);
}

int copytextfile(const char* source, const char* destination, bool report)
{
    net_stream in, out;
    if (net_stream_open(in, source, NS_READ, false) != 0) {
        if (report)
            out_errline(std::string(source) + " could not be opened for read by copytextfile\n");
        return 601;
    }
    if (net_stream_open(out, destination, NS_WRITE, false) != 0) {
        net_stream_close(in);
        if (report)
            out_errline(std::string(destination) + " could not be opened for write by copytextfile\n");
        return 603;
    }
    constexpr int PIECE = 1024;
    char buf[PIECE + 2];
    int r = 0;
    while ((r = net_stream_getline(in, buf, PIECE)) > 0) {
        if (buf[r - 1] == '\n') {
            buf[r - 1] = '\r';
            buf[r] = '\n';
            buf[r + 1] = '\0';
        }
        if (net_stream_write(out, buf) != 0)
            break;
    }
    const bool write_failed = out.state == NS_ERROR;
    net_stream_close(in);
    // A copy that did not finish is not left behind as if it were whole.
    if (net_stream_close(out) != 0 || write_failed) {
        fio_erase(destination);
        if (report)
            out_errline(std::string("error writing to ") + destination + " (copytextfile)\n");
        return 699;
    }
    if (r < 0) {
        fio_erase(destination);
        if (report)
            out_errline(std::string("error reading from ") + source + " (copytextfile)\n");
        return 692;
    }
    return 0;
}
