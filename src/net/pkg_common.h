// Small routines shared by the package files (pkg_*.cpp), private to the
// viewer library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "zanto/core/fileio.h"
#include "zanto/net/netstream.h"
#include "zanto/net/packages.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"

namespace pkg {

// What net, ado and their Viewer requests do around their work: the text
// class, the in-net flag, and the temporary files made meanwhile erased at
// the end.
class netscope {
public:
    netscope();
    ~netscope();
    netscope(const netscope&) = delete;
    netscope& operator=(const netscope&) = delete;

private:
    out_classguard keep_;
    std::int32_t mark_;
};

// Site and package descriptions, search replies, news and remote help come
// from outside: while they are shown, their command links become links that
// ask before they run.
class outside_links {
public:
    outside_links() : ctx_(qtx_current), old_(ctx_ ? qtx_setcmdlinkkind(ctx_, QTX_LK_CONFIRM) : 0) {}
    ~outside_links()
    {
        if (ctx_)
            qtx_setcmdlinkkind(ctx_, old_);
    }
    outside_links(const outside_links&) = delete;
    outside_links& operator=(const outside_links&) = delete;

private:
    qtx_context* ctx_;
    int old_;
};

// The lock file of a folder (net_lockdir).
std::string lockpath(const std::string& dir);

// A folder locked for an installation, unlocked on every way out (an
// exception included).  rc() is net_lockdir's result.  The lock's name is
// made before the lock, so the unlocking allocates nothing.
class dirlock {
public:
    dirlock(const std::string& dir, bool create) : lock_(lockpath(dir)), rc_(net_lockdir(dir.c_str(), create)) {}
    ~dirlock()
    {
        if (rc_ == 0)
            fio_erase(lock_.c_str());
    }
    dirlock(const dirlock&) = delete;
    dirlock& operator=(const dirlock&) = delete;
    int rc() const { return rc_; }

private:
    std::string lock_;
    int rc_;
};

// True when the output goes to a Viewer.
bool inviewer();
// The message of 198; 198.
int syntax();
std::string join(const std::string& dir, const std::string& name);
std::string trimmed(const std::string& s);
std::string lower(std::string s);
bool sameicase(const std::string& a, const std::string& b);
// The argument of an option of the standard option list, blanks trimmed;
// empty when it is not given (or longer than size - 1 characters).
std::string optstring(const char* name, int min, std::size_t size);
// An option's argument given in double quotes (or compound quotes) without
// them; quoted, a location may hold blanks.  *quoted tells whether it was.
std::string unquoted(const std::string& s, bool* quoted = nullptr);
// The end of a Viewer page whose request failed: the code as a search link
// and a separator line.
void viewerfail(int rc);
// Downloads url (no checksum: replies of programs carry none) and writes it
// to local as text with CR LF line ends: 0 or the code (the file layer's
// message printed unless quiet).
int fetchtext(const std::string& url, const std::string& local, bool quiet);
// Copies the local file source to dest through a file beside dest renamed
// into place, so that dest is either as it was or whole: 0, 1 on Break, or
// the code (the file message printed for dest).
int placefile(const std::string& source, const std::string& dest);
// Reads the entries of an open tracking file, numbering them from 1, with a
// poll before each; each(entry) returning nonzero stops the reading with
// that result.  0 at the end of the file, the Break code, or a read error.
int trk_each(net_stream& s, const std::function<int(net_pkg&)>& each);

}  // namespace pkg
