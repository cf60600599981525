// Small routines shared by the package files.
#include "pkg_common.h"

#include <cctype>

#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/core/pending_file.h"
#include "zanto/net/netstream.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/textwin/textwin.h"

namespace pkg {

// The guard keep_ is declared before mark_ in the class, so it is in place before the body changes
// out_class. mark_ holds the temporary-file counter as it stands on entry, which is what the
// destructor rolls back to.
netscope::netscope() : mark_(paths_state.filecounter)
{
    out_class = OUT_TEXT;  // kept on purpose: network commands report in the text class
    net_state.innet = true;
}

netscope::~netscope()
{
    tmp_rollback(mark_);
    net_state.innet = false;
}

bool inviewer() { return !view_nocapture(); }

int syntax() { return err_msg(RC_SYNTAX); }

std::string join(const std::string& dir, const std::string& name)
{
    char out[PATH_BUFSIZE];
    path_join(out, sizeof out, dir.c_str(), name.c_str());
    return out;
}

// Strips the blank character alone, so a tab at either end stays. A string of nothing but blanks
// gives an empty result.
std::string trimmed(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string lower(std::string s)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can be.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool sameicase(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

std::string optstring(const char* name, int min, std::size_t size)
{
    // The zero fill makes c_str() end at the first byte not written, so an option that writes
    // nothing comes back empty.
    std::string buf(size, '\0');
    prs_opt_string(name, min, buf.data(), size);
    return trimmed(buf.c_str());
}

std::string unquoted(const std::string& s, bool* quoted)
{
    if (quoted)
        *quoted = false;
    std::size_t open = 0, close = 0;
    // The minimum lengths keep the opening and closing quotes from overlapping, so a lone double
    // quote is returned as it stands. A five-character "a b", quotes included, gives substr(1, 3),
    // the three characters inside.
    if (s.size() >= 4 && s.compare(0, 2, "`\"") == 0 && s.compare(s.size() - 2, 2, "\"'") == 0)
        open = close = 2;
    else if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        open = close = 1;
    if (open == 0)
        return s;
    if (quoted)
        *quoted = true;
    return s.substr(open, s.size() - open - close);
}

void viewerfail(int rc)
{
    out_nl();
    out_qtx("{search r(" + std::to_string(rc) + "):r(" + std::to_string(rc) + ");}\n");
    out_sepline(2);
}

int fetchtext(const std::string& url, const std::string& local, bool quiet)
{
    char raw[PATH_BUFSIZE];
    tmp_newname(raw, sizeof raw);
    int rc = fio_download(url.c_str(), raw, FIO_NOCHECKSUM | (quiet ? FIO_QUIET : 0));
    if (rc == 0)
        rc = copytextfile(raw, local.c_str(), !quiet);
    // The raw download goes whatever the outcome; the converted text goes too when either step
    // failed, so no partial file is left at local.
    fio_erase(raw);
    if (rc)
        fio_erase(local.c_str());
    return rc;
}

std::string lockpath(const std::string& dir)
{
    char lock[PATH_BUFSIZE];
    path_join(lock, sizeof lock, dir.c_str(), "locked");
    return lock;
}

int placefile(const std::string& source, const std::string& dest)
{
    // The copy's owner erases it on every way out short of its placing.  A
    // file that cannot be made, completed (a write error only the close
    // reported) or put in place (one that may not be replaced) says why.
    fio_pendingfile out;
    if (!out.create(dest))
        return fio_writefailed(dest.c_str(), 603);
    // Code 1 is passed up without a message, while other codes are reported against dest.
    if (const int rc = fio_copyinto(source.c_str(), out.fd(), FIO_QUIET))
        return rc == 1 ? rc : err_file(rc, dest.c_str());
    // Closing comes before placing so that a late write error is seen while dest is still
    // untouched.
    if (!out.close(false))
        return fio_writefailed(dest.c_str(), 693);
    if (!out.place())
        return fio_writefailed(dest.c_str(), 608);
    return 0;
}

int trk_each(net_stream& s, const std::function<int(net_pkg&)>& each)
{
    for (int position = 1;; ++position) {
        if (int rc = brk_poll())
            return rc;
        // A fresh record for each entry, alive just for the call of each(), which must move or
        // copy what it wants to keep. An entry cut off before its "e" line ends in -1 and is not
        // passed on.
        net_pkg p;
        const int rc = net_readpkg(p, s, true);
        if (rc == -1)
            return 0;
        if (rc)
            return rc;
        p.position = position;
        if (int stop = each(p))
            return stop;
    }
}

}  // namespace pkg
