// The file access layer and the file messages.
#include "zanto/core/fileio.h"

#include <cassert>
#include <cstring>
#include <string>
#include <utility>

#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/lex.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/core/sites.h"

fio_state_t fio_state;

namespace {

bool quiet(int flags) { return (flags & FIO_QUIET) != 0; }

// The not-found note: "(note: file <name> not found)" in the text class.
void note_notfound(const std::string& name, int flags)
{
    if (!quiet(flags))
        err_file(698, name.c_str());
}

// Erases an existing regular file before it is replaced: 0, or 608 with its
// message when it cannot be erased (its folder is read-only).
int erase_for_replace(const std::string& name, bool report)
{
    if (fio_erase(name.c_str()) != 0) {
        if (report) {
            out_classguard keep;
            out_qtxin(OUT_ERROR, "{p 0 4}\n");
            out_text("file ");
            out_text(name);
            out_text(" cannot be modified or erased;\n");
            out_text("in read-only directory\n");
            out_qtx("{p_end}\n");
        }
        return 608;
    }
    return 0;
}

// A link or a FIFO or device that another user planted in a shared folder
// (one with the sticky bit that others may write to) is not followed nor
// written: the 603 paragraph naming it, with the reason.
int refuse_planted(const std::string& name, bool link, bool report)
{
    if (report) {
        out_classguard keep;
        out_qtxin(OUT_ERROR, "{p 0 4}\n");
        out_text("file ");
        out_text(name);
        out_text(" could not be opened;\n");
        out_text(link ? "another user's link in a shared directory is not followed\n"
                      : "another user's file in a shared directory is not written to\n");
        out_qtx("{p_end}\n");
    }
    return 603;
}

// An open that a Break ended (a FIFO waiting for its other end).
bool broken_open() { return break_rc != 0 && plat_lasterr_interrupted(); }

// A name longer, in the file system's encoding, than the file system takes
// (a letter of Latin-1 is two bytes there): 4011 with a paragraph naming
// the file, never a name cut to fit nor a disk said to be full.
int refuse_toolong(const std::string& name, bool report)
{
    if (report)
        err_filepara(name.c_str(), "could not be opened; name too long");
    return 4011;
}

// What an open gave: the descriptor; -1 when a Break ended it; else -code,
// after the file's message unless quiet: code, unless the system ran out of
// descriptors (681) or the name is too long for it.
int opened_or(int fd, int code, const std::string& n, int flags)
{
    if (fd >= 0)
        return fd;
    if (broken_open())
        return -1;
    if (plat_lasterr_toolong())
        return -refuse_toolong(n, !quiet(flags));
    if (plat_lasterr_toomany())
        code = 681;
    if (!quiet(flags))
        err_file(code, n.c_str());
    return -code;
}

// Whether the system holds the file open (a batch log, a file handle's
// file): such a file is never replaced.
bool held_id(const plat_fileid& id)
{
    for (const auto& h : fio_state.held)
        if (h.id == id)
            return true;
    return false;
}

// The not-found note of a file about to be made by a replace or an append,
// printed before the open: nothing that can throw stands between a
// descriptor and its owner.
void note_ifmissing(const std::string& n, int flags)
{
    std::string target;
    if (!quiet(flags) && plat_resolvelinks(n.c_str(), target) && plat_stat(target.c_str()) == PLAT_NONE)
        note_notfound(n, flags);
}

// What the write gate gave: the descriptor; -1 when a Break ended the open;
// else -code after the file's message unless quiet.  n is the name as given.
int gate_opened(int fd, const plat_writeopen& w, const std::string& n, int flags)
{
    const bool report = !quiet(flags);
    if (fd >= 0)
        return fd;
    int code = 603;
    switch (w.why) {
    case PLAT_WF_BROKEN: return -1;
    case PLAT_WF_PLANTEDLINK: return -refuse_planted(w.named, true, report);
    case PLAT_WF_PLANTEDFILE: return -refuse_planted(w.named, false, report);
    case PLAT_WF_NOTERASED: {
        // The paragraph of a file that could not be erased, as fio_erase's.
        out_classguard keep;
        if (report) {
            out_qtxin(OUT_ERROR, "{p 0 4}\n");
            out_text("file ");
            out_text(w.target);
            out_text(" cannot be modified or erased;\n");
            out_text("in read-only directory\n");
            out_qtx("{p_end}\n");
        }
        return -608;
    }
    case PLAT_WF_EXISTS: code = 602; break;
    case PLAT_WF_HELD: code = 604; break;
    case PLAT_WF_READONLY: code = 608; break;
    default:
        // The system's own refusal, said as it is.
        if (plat_lasterr_toolong())
            return -refuse_toolong(n, report);
        if (plat_lasterr_toomany())
            code = 681;
        break;
    }
    if (report)
        err_file(code, n.c_str());
    return -code;
}

// The start-up file search for a name not found where it was asked for: the
// program's directory, then the directories of PATH, then the home directory.
// True with the found path in name.
bool startfile_find(std::string& name)
{
    std::string found = name;
    if (win_exedir_find(found)) {
        name = found;
        return true;
    }
    auto try_dir = [&](std::string dir) {
        if (dir.empty())
            return false;
        if (dir.back() != '/')
            dir += '/';
        const std::string full = dir + name;
        if (plat_stat(full.c_str()) != PLAT_FILE)
            return false;
        name = full;
        return true;
    };
    if (const char* path = plat_getenv("PATH")) {
        const std::string p(path);
        std::size_t start = 0;
        while (start <= p.size()) {
            std::size_t end = p.find(':', start);
            if (end == std::string::npos)
                end = p.size();
            if (try_dir(p.substr(start, end - start)))
                return true;
            start = end + 1;
        }
    }
    if (const char* home = plat_getenv("HOME"))
        return try_dir(home);
    return false;
}

// Strips a leading double quote.
std::string unquoted(const char* name)
{
    if (name == nullptr)
        return std::string();
    return name[0] == '"' ? std::string(name + 1) : std::string(name);
}

// A Break or a write failure during a copy: the destination is removed, or
// cut back to its former length when the copy was appending to it.
void undo_destination(const char* dest, int fd, std::int64_t oldlen)
{
    if (oldlen >= 0) {
        plat_truncate(fd, oldlen);
        plat_close(fd);
    } else {
        plat_close(fd);
        fio_eraseregular(dest);
    }
}

}  // namespace

// ---- Messages --------------------------------------------------------------

namespace {
// The file paragraph with its first words ("file", or "host or file").
void file_paragraph(const char* lead, const char* name, const char* reason)
{
    out_classguard keep;
    out_qtxin(OUT_ERROR, "{p 0 4}\n");
    out_text(lead);
    if (name != nullptr) {
        out_text(name);
        out_qtx("\n");
    }
    out_qtx(reason != nullptr ? reason : "");
    out_qtx("\n");
    out_qtx("{p_end}\n");
}
}  // namespace

void err_filepara(const char* name, const char* reason) { file_paragraph("file ", name, reason); }

int err_file(int code, const char* name)
{
    out_classguard keep;
    const char* reason = nullptr;
    switch (code) {
    case 601: reason = "not found"; break;
    case 602: reason = "already exists"; break;
    case 603: reason = "could not be opened"; break;
    case 608: reason = "is read-only; cannot be modified or erased"; break;
    case 609: reason = "xp format"; break;
    case 610: reason = "not Zanto format"; break;
    case 688: reason = "is corrupt"; break;
    case 692: reason = "I/O error on read"; break;
    case 693: reason = "I/O error on write"; break;
    case 604: reason = "already open"; break;
    case 661: file_paragraph("host or file ", name, "not found"); return code;
    case 697:
        out_textin(OUT_TEXT, "file ");
        out_text(name != nullptr ? name : "");
        out_text(" saved");
        out_nl();
        return code;
    case 698:
        out_textin(OUT_TEXT, "(note: file ");
        out_text(name != nullptr ? name : "");
        out_text(" not found)");
        out_nl();
        return code;
    case 681: out_err("too many open files\n"); return code;
    case 699: out_err("insufficient disk space\n"); return code;
    default: {
        // The paragraph adds the line end itself.
        const std::string r = "error " + std::to_string(code);
        err_filepara(name, r.c_str());
        return code;
    }
    }
    err_filepara(name, reason);
    return code;
}

// ---- Opening -----------------------------------------------------------------

bool fio_isurl(const char* text)
{
    if (text == nullptr || std::strlen(text) <= 3)
        return false;
    const char* p = text + 1;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))
        ++p;
    return p > text + 1 && p[0] == ':' && p[1] == '/' && p[2] == '/';
}

int fio_open(const char* name, int flags)
{
    const std::string n = unquoted(name);
    if (fio_isurl(n.c_str()))
        return fio_openurl(n.c_str(), flags);
    return fio_openlocal(flags, n.c_str());
}

int fio_writetarget(const char* name, int flags, std::string& target, plat_kind& kind)
{
    const std::string n(name != nullptr ? name : "");
    const bool report = !quiet(flags);
    auto refuse = [&](int code, const std::string& shown) {
        if (report)
            err_file(code, shown.c_str());
        return code;
    };
    std::string planted;
    if (!plat_resolvelinks(n.c_str(), target, &planted))
        return planted.empty() ? refuse(603, n) : refuse_planted(planted, true, report);
    kind = plat_stat(target.c_str());
    if (kind == PLAT_DIR)
        return refuse(603, n);
    if (kind == PLAT_NONE)
        return plat_lasterr_toolong() ? refuse_toolong(n, report) : 0;
    if (!(flags & FIO_REPLACE))
        return refuse(602, n);
    if (kind == PLAT_OTHER && (flags & FIO_REGULAR))
        return refuse(603, n);
    if (kind == PLAT_OTHER && plat_planted(target.c_str()))
        return refuse_planted(target, false, report);
    if (fio_isheld(target.c_str()))
        return refuse(604, n);
    // A file that may not be written may not be replaced either.
    if (kind == PLAT_FILE && !plat_canwrite(target.c_str()))
        return refuse(plat_lasterr_toomany() ? 681 : 608, n);
    return 0;
}

int fio_writefailed(const char* name, int code)
{
    if (plat_lasterr_toolong())
        return refuse_toolong(name != nullptr ? name : "", true);
    return err_file(plat_lasterr_nospace() ? 699 : plat_lasterr_toomany() ? 681 : code, name);
    return 0;
}

int fio_openlocal(int flags, const char* name)
{
    if (flags & FIO_APPEND)
        return fio_openappend(name, flags);
    std::string n(name != nullptr ? name : "");
    bool colon = false;
    if ((flags & FIO_COLON) && !n.empty() && n.back() == ':') {
        n.pop_back();
        colon = true;
    }
    const int failcode = (flags & FIO_WRITE) ? 603 : 601;
    if (n.empty() || n.size() > static_cast<std::size_t>(FIO_NAMELEN)) {
        // Longer names do not fit the system's name buffers.
        if (!quiet(flags))
            err_file(failcode, n.c_str());
        return -failcode;
    }
    if (flags & FIO_WRITE) {
        // Through the write gate: a regular file replaced is erased and made
        // anew (a link of the user's followed to it, the link kept), a
        // device or FIFO written where it stands; another user's link, FIFO
        // or device in a shared folder is refused.  A name with the colon is
        // written without the existence checks, under the same rule.
        const int how = colon ? PLAT_W_ANY : (flags & FIO_REPLACE) ? PLAT_W_REPLACE : PLAT_W_NEW;
        if (how == PLAT_W_REPLACE)
            note_ifmissing(n, flags);
        plat_writeopen w;
        const int fd = plat_openwrite(n.c_str(), how | ((flags & FIO_REGULAR) ? PLAT_W_REGULAR : 0), w, held_id,
                                      settings.unlinktimeout > 0 ? unsigned(settings.unlinktimeout) : 0);
        return gate_opened(fd, w, n, flags);
    }
    int fd = plat_openread(n.c_str());
    if (fd < 0 && broken_open())
        return -1;
    if (fd < 0 && (flags & FIO_SEARCH) && n[0] != '.' && n[0] != '/' && n[0] != '\\') {
        std::string found = n;
        if (startfile_find(found))
            fd = plat_openread(found.c_str());
    }
    return opened_or(fd, 601, n, flags);
}

int fio_openappend(const char* name, int flags)
{
    std::string n(name != nullptr ? name : "");
    if (n.empty() || n.size() > static_cast<std::size_t>(FIO_NAMELEN)) {
        if (!quiet(flags))
            err_file(603, n.c_str());
        return -603;
    }
    // One look and one open of the resolved target through the write gate:
    // another user's link, their FIFO or device or their own file in a
    // shared folder is refused; a missing file is made exclusively.  A name
    // with the colon is written anew without the existence checks.
    const bool colon = n.back() == ':';
    if (colon)
        n.pop_back();
    if (!colon)
        note_ifmissing(n, flags);
    plat_writeopen w;
    const int fd = plat_openwrite(n.c_str(), colon ? PLAT_W_ANY : PLAT_W_APPEND, w, held_id);
    return gate_opened(fd, w, n, flags);
}

int fio_openupdate(const char* name, int flags)
{
    const std::string n(name != nullptr ? name : "");
    if (n.empty() || n.size() > static_cast<std::size_t>(FIO_NAMELEN)) {
        if (!quiet(flags))
            err_file(603, n.c_str());
        return -603;
    }
    plat_writeopen w;
    const int fd = plat_openwrite(n.c_str(), PLAT_W_UPDATE, w, held_id);
    if (fd < 0 && w.why == PLAT_WF_FAILED && w.found != PLAT_NONE) {
        if (!quiet(flags))
            out_errline("file " + n + " could not be opened for read/write\n", 603);
        return -603;
    }
    return gate_opened(fd, w, n, flags);
}

int fio_rawopen(const char* name, int mode)
{
    if (name == nullptr || *name == '\0' || name[std::strlen(name) - 1] == ':')
        return -1;
    if (!(mode & 1))
        return plat_openread(name);
    plat_writeopen w;
    return plat_openwrite(name, PLAT_W_EXISTING, w);
}

int fio_openurl(const char* url, int flags)
{
    if (!settings.checksum)
        flags |= FIO_NOCHECKSUM;
    if (flags & (FIO_WRITE | FIO_APPEND)) {
        if (!quiet(flags))
            err_msg(633);
        return -633;
    }
    if (flags & FIO_NOURL) {
        if (!quiet(flags))
            err_msg(632);
        return -632;
    }
    int slot = -1;
    for (int i = 0; i < FIO_DLSLOTS; ++i)
        if (fio_state.dlslot[i] == -1) {
            slot = i;
            break;
        }
    if (slot < 0)
        return -err_msg(681);  // printed even when quiet
    char local[PATH_BUFSIZE];
    tmp_filename(local, sizeof local, 'W', static_cast<std::uint32_t>(slot));
    plat_unlink(local);
    if (const int rc = fio_fetch(url, local, flags))
        return -rc;
    fio_state.dlslot[slot] = -2;
    if (!(flags & FIO_NOCHECKSUM) && fio_state.verify != nullptr) {
        if (const int rc = fio_state.verify(local, url)) {
            {
                out_classguard keep;
                out_textin(OUT_ERROR, url);
                out_text(" not downloaded\n");
            }
            fio_state.dlslot[slot] = -1;
            fio_erase(local);
            return -rc;
        }
    }
    const int fd = fio_openlocal(flags & ~FIO_QUIET, local);
    if (fd < 0) {
        fio_state.dlslot[slot] = -1;
        fio_erase(local);
        return fd;
    }
    fio_state.dlslot[slot] = fd;
    return fd;
}

int fio_fetch(const char* source, const char* local, int flags)
{
    if (!fio_isurl(source))
        return fio_copy(source, local, flags | FIO_WRITE);
    if (fio_state.fetch == nullptr) {
        // No network client: the fetch fails as the host or file not found.
        if (!quiet(flags))
            err_file(661, source);
        return 661;
    }
    // A receive error (7) is tried again, up to 10 attempts in all, only for
    // the outside archive known to drop connections; any other URL gets one
    // attempt, so a server that fails is asked once.
    const int attempts = site_urlat(site_id::archive, source) ? 10 : 1;
    int result = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        result = fio_state.fetch(source, local, flags | FIO_WRITE);
        if (result != 7)
            break;
    }
    if (result == 0)
        return 0;
    if (fio_state.resultrc != nullptr)
        return fio_state.resultrc(result, source, quiet(flags));
    return result < 0 ? -result : result;
}

int fio_download(const char* source, const char* local, int flags)
{
    const int rc = fio_fetch(source, local, flags);
    if (rc != 0 || !settings.checksum || (flags & FIO_NOCHECKSUM) || !fio_isurl(source) || fio_state.verify == nullptr)
        return rc;
    if (const int vrc = fio_state.verify(local, source)) {
        {
            out_classguard keep;
            out_textin(OUT_ERROR, source);
            out_text(" not copied\n");
        }
        fio_erase(local);
        return vrc;
    }
    return 0;
}


int fio_close(int fd)
{
    for (int i = 0; i < FIO_DLSLOTS; ++i) {
        if (fd >= 0 && fio_state.dlslot[i] == fd) {
            const int rc = plat_close(fd);
            char local[PATH_BUFSIZE];
            tmp_filename(local, sizeof local, 'W', static_cast<std::uint32_t>(i));
            fio_erase(local);
            fio_state.dlslot[i] = -1;
            return rc;
        }
    }
    return plat_close(fd);
}

int fio_eraseregular(const char* name)
{
    std::string target;
    if (name == nullptr || !plat_resolvelinks(name, target) || plat_stat(target.c_str()) != PLAT_FILE)
        return -1;
    return fio_erase(target.c_str());
}

int fio_hold(int fd)
{
    fio_state_t::held_file h{};
    if (!plat_fdid(fd, h.id))
        return 0;
    h.token = ++fio_state.held_next;
    fio_state.held.push_back(h);
    return h.token;
}

int fio_holdpath(const char* path)
{
    fio_state_t::held_file h{};
    if (!plat_pathid(path, h.id))
        return 0;
    h.token = ++fio_state.held_next;
    fio_state.held.push_back(h);
    return h.token;
}

void fio_release(int token)
{
    if (token == 0)
        return;
    std::erase_if(fio_state.held, [token](const fio_state_t::held_file& h) { return h.token == token; });
}

bool fio_isheld(const char* path)
{
    plat_fileid id;
    return plat_pathid(path, id) && held_id(id);
}

int fio_erase(const char* name)
{
    if (plat_unlink(name) == 0)
        return 0;
    if (settings.unlinktimeout > 0) {
        con_sleep(settings.unlinktimeout);
        return plat_unlink(name);
    }
    return -1;
}

int prog_file_erase(const char* name, bool report) { return erase_for_replace(name != nullptr ? name : "", report); }

// ---- Copy --------------------------------------------------------------------

namespace {

// Copies the open input in to out in 1 KB pieces: 0, 1 on Break, 603 for a
// failed read or 699 for a failed write (the message printed unless quiet).
// Neither descriptor is closed.
int copy_pieces(int in, int out, const std::string& src, int flags)
{
    char buf[1024];
    for (;;) {
        const long n = fio_read(in, buf, sizeof buf);
        if (brk_poll() != 0)
            return 1;
        if (n == 0)
            return 0;
        if (n < 0) {
            if (!quiet(flags))
                err_file(603, src.c_str());
            return 603;
        }
        if (fio_write(out, buf, static_cast<std::size_t>(n)) < n) {
            if (!quiet(flags))
                err_file(699, nullptr);
            return 699;
        }
    }
}

// The source of a copy, open for reading: its descriptor, or minus the code.
int open_source(const std::string& src, int flags)
{
    return fio_isurl(src.c_str()) ? fio_openurl(src.c_str(), flags & ~(FIO_WRITE | FIO_APPEND))
                                  : fio_openlocal(flags & ~(FIO_WRITE | FIO_APPEND), src.c_str());
}

// A descriptor closed on every way out of its scope.
struct closing_fd {
    int fd;
    ~closing_fd()
    {
        if (fd >= 0)
            fio_close(fd);
    }
};

}  // namespace

int fio_copy(const char* source, const char* destination, int flags)
{
    const std::string src = unquoted(source);
    const std::string dst = unquoted(destination);
    closing_fd in{open_source(src, flags)};
    if (in.fd < 0)
        return -std::exchange(in.fd, -1);
    const bool append = (flags & FIO_APPEND) != 0;
    // The former length of an appended-to destination, so that an unfinished
    // copy can be taken back without losing what was there.
    std::int64_t oldlen = -1;
    const int out = fio_open(dst.c_str(), append ? (flags & ~FIO_WRITE) : (flags | FIO_WRITE));
    if (out < 0)
        return -out;
    if (append)
        oldlen = plat_filesize(out);
    int rc = 0;
    try {
        rc = copy_pieces(in.fd, out, src, flags);
    } catch (...) {
        // An allocation that failed half way (a message's): the
        // destination is closed and taken back as after a failed write.
        undo_destination(dst.c_str(), out, oldlen);
        throw;
    }
    if (rc) {
        undo_destination(dst.c_str(), out, oldlen);
        return rc;
    }
    if (plat_close(out) != 0) {
        // A delayed write error: the copy is not complete.
        fio_eraseregular(dst.c_str());
        if (!quiet(flags))
            err_file(693, dst.c_str());
        return 693;
    }
    return 0;
}

int fio_copyinto(const char* source, int out, int flags)
{
    const std::string src = unquoted(source);
    closing_fd in{open_source(src, flags)};
    if (in.fd < 0)
        return -std::exchange(in.fd, -1);
    return copy_pieces(in.fd, out, src, flags);
}

// ---- Directories ---------------------------------------------------------------

namespace {
// The path without a trailing separator; false for an empty path or one that
// is only a separator.
bool strip_trailing_sep(const char* path, std::string& out)
{
    if (path == nullptr || *path == '\0')
        return false;
    out = path;
    if (out.back() == '/' || out.back() == '\\') {
        if (out.size() == 1)
            return false;
        out.pop_back();
    }
    return true;
}
}  // namespace

int fio_mkdir(const char* path, bool writable)
{
    std::string p;
    if (!strip_trailing_sep(path, p))
        return 1;
    if (plat_makedir(p.c_str()) != 0)
        return 1;
    if (writable && plat_makewritable(p.c_str()) != 0)
        return 1;
    return 0;
}

int fio_rmdir(const char* path)
{
    std::string p;
    if (!strip_trailing_sep(path, p))
        return 1;
    return plat_rmdir(p.c_str()) == 0 ? 0 : 1;
}

// ---- Raw reads and writes ---------------------------------------------------------

long fio_read(int fd, void* buf, std::size_t n)
{
    if (n < 32768)
        return plat_read(fd, buf, n);
    char* p = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        const std::size_t want = n - done < 16384 ? n - done : 16384;
        const long r = plat_read(fd, p + done, want);
        if (r < 0)
            return r;
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<long>(done);
}

long fio_write(int fd, const void* buf, std::size_t n)
{
    if (n < 32768)
        return plat_write(fd, buf, n);
    const char* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        const std::size_t want = n - done < 16384 ? n - done : 16384;
        const long w = plat_write(fd, p + done, want);
        if (w < 0)
            return done > 0 ? static_cast<long>(done) : w;
        done += static_cast<std::size_t>(w);
        if (static_cast<std::size_t>(w) < want)
            break;
    }
    return static_cast<long>(done);
}

void fio_clearerr() { fio_state.write_error = false; }

bool fio_writechk(int fd, const void* buf, std::size_t n)
{
    if (fio_state.write_error)
        return true;
    if (fio_write(fd, buf, n) < static_cast<long>(n)) {
        fio_state.write_error = true;
        return true;
    }
    return false;
}

void fio_byteswap(void* value, int n)
{
    assert(n >= 0 && n <= 80);
    unsigned char* p = static_cast<unsigned char*>(value);
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        const unsigned char t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

void fio_dropfirst(char* name)
{
    const std::size_t len = strnlen(name, PATH_BUFSIZE - 1);
    if (len == 0)
        return;
    std::memmove(name, name + 1, len - 1);
    name[len - 1] = '\0';
}
