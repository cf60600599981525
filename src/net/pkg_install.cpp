// Describing and installing packages, and the tracking file "zanto.trk".
//
// An installation fetches every file first, compares each with what is
// installed, and only then writes: the ado directory is locked, Break is
// held, the tracking entry is added and the files are copied, each written
// beside its destination and renamed into place.  A copy that fails after the
// entry was added takes the entry out again (and the files this run created),
// so the tracking file always matches the disk.  Nothing fetched is run.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pkg_common.h"
#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/core/pending_file.h"
#include "zanto/net/netstream.h"
#include "zanto/net/packages.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"
#include "zanto/lang/parse.h"

using namespace pkg;

namespace {

bool exists(const std::string& path) { return plat_stat(path.c_str()) != PLAT_NONE; }

// ---- The package name argument --------------------------------------------------------

// pkgname [, options]: the location (empty for the current site) and the
// package file name.
int pkgname(net_args& a, std::string& location, std::string& name)
{
    const std::string tok = a.word();
    if (tok.empty() || tok == ",")
        return syntax();
    if (path_isurl(tok.c_str()) || tok[0] == '/' || tok[0] == ':' || tok[0] == '\\') {
        if (int rc = net_splitname(tok, location, name))
            return rc;
    } else if (int rc = net_plainname(tok, name)) {
        return rc;
    }
    net_addpkgext(name, ".pkg");
    return 0;
}

// The from() option when no location came with the name.
int fromoption(std::string& location)
{
    const std::string v = unquoted(optstring("from", 2, PATH_BUFSIZE));
    if (location.empty())
        location = v;
    return 0;
}

int usesite(const std::string& location)
{
    return net_setsite(location.empty() ? net_state.site.c_str() : location.c_str(), false);
}

// ---- Fetching, comparing, writing ---------------------------------------------------

std::string destpath(const std::string& adodir, const net_pkgfile& f)
{
    if (f.kind == 1)
        return adodir + f.local[0] + "/" + f.local;
    if (net_state.otherdir.empty())
        return f.local;
    return join(net_state.otherdir, f.local);
}

// The destination lies in its letter folder (or the other directory) under
// a plain name.
bool destinside(const std::string& adodir, const net_pkgfile& f, const std::string& dest)
{
    if (!net_safename(f.local) || f.local.find_first_of("/\\:") != std::string::npos)
        return false;
    const std::string folder = f.kind == 1                  ? adodir + f.local[0] + "/"
                               : net_state.otherdir.empty() ? std::string()
                                                            : dest.substr(0, dest.size() - f.local.size());
    return dest == folder + f.local;
}

int fetchfiles(net_pkg& pkg)
{
    for (net_pkgfile& f : pkg.files) {
        if (int rc = brk_poll())
            return rc;
        const std::string source = join(pkg.site, f.site.empty() ? f.local : f.site);
        char temp[PATH_BUFSIZE];
        tmp_newname(temp, sizeof temp);
        if (int rc = fio_download(source.c_str(), temp, FIO_QUIET)) {
            fio_erase(temp);
            out_text("could not copy ");
            out_hilite(2, source);
            out_nl();
            return rc;
        }
        f.temp = temp;
        if (path_istextfile(f.local.c_str())) {
            char text[PATH_BUFSIZE];
            tmp_newname(text, sizeof text);
            if (int rc = copytextfile(temp, text, true)) {
                fio_erase(text);
                return rc;
            }
            fio_erase(temp);
            f.temp = text;
        }
        f.local = net_localbase(f.local);
        if (!net_safename(f.local))
            return err_msg(641);
    }
    return 0;
}

// A file open for reading, closed when the reader ends on any way out (an
// exception included).
struct reading {
    explicit reading(const std::string& path) : fd(fio_open(path.c_str(), FIO_QUIET)) {}
    reading(const reading&) = delete;
    reading& operator=(const reading&) = delete;
    ~reading()
    {
        if (fd >= 0)
            fio_close(fd);
    }
    const int fd;
};

// 0 same, 1 different, -1 when a file cannot be read.
int samefile(const std::string& one, const std::string& two)
{
    const reading first(one);
    if (first.fd < 0)
        return -1;
    const reading second(two);
    if (second.fd < 0)
        return -1;
    const int a = first.fd, b = second.fd;
    int result = 0;
    char x[1024], y[1024];
    for (;;) {
        const long n = fio_read(a, x, sizeof x);
        const long m = fio_read(b, y, sizeof y);
        if (n < 0 || m < 0) {
            result = -1;
            break;
        }
        if (n != m || std::memcmp(x, y, static_cast<std::size_t>(n)) != 0) {
            result = 1;
            break;
        }
        if (n == 0)
            break;
    }
    return result;
}

int conflicts(net_pkg& pkg, const std::string& adodir, bool replace)
{
    bool any = false;
    for (net_pkgfile& f : pkg.files) {
        if (f.temp.empty())
            continue;
        if (int rc = brk_poll())
            return rc;
        const std::string dest = destpath(adodir, f);
        if (!exists(dest))
            continue;
        const int same = samefile(dest, f.temp);
        if (same < 0)
            return err_file(603, dest.c_str());
        if (same == 0) {
            fio_erase(f.temp.c_str());
            f.temp.clear();
            continue;
        }
        if (!any) {
            out_nl();
            out_text(replace ? "the following files will be replaced:\n"
                             : "the following files already exist and are different:\n");
            any = true;
        }
        out_spaces(4);
        if (replace) {
            out_hilite(2, dest);
        } else if (inviewer()) {
            out_qtx("{ado dir, find(\"" + f.local + "\"):" + dest + "}");
        } else {
            out_classguard keep;
            out_textin(OUT_ERROR, dest);
        }
        out_nl();
        out_flush();
    }
    if (!any)
        return 0;
    out_nl();
    if (replace)
        return 0;
    out_errline("no files installed or copied\n");
    if (inviewer()) {
        const std::string name = pkg.name.substr(0, pkg.name.size() - (pkg.name.size() > 4 ? 4 : 0));
        out_text("Possible things to do:\n");
        out_qtx("1.  {back:Forget it}\n");
        out_spaces(8);
        out_text("(best choice if any of the above files were written by you and just\n");
        out_spaces(8);
        out_text("happen to have the same name or you do not want the originals changed)\n");
        out_qtx("2.  {ado dir, find(\"" + name + "\"):Look for an already-installed package of the same name}\n");
        out_spaces(8);
        out_text("(which you might then choose to uninstall)\n");
        out_text("3.  Search installed packages for the duplicate file(s) by clicking\n");
        out_spaces(8);
        out_text("on the file names above\n");
        out_qtx("4.  {net install " + name + ", replace:Force installation replacing already-installed files}\n");
        out_spaces(8);
        out_text("(if this is an update, this would be a safe choice; you will end\n");
        out_spaces(8);
        out_text("up with the original and the update apparently installed, but it\n");
        out_spaces(8);
        out_text("doesn't matter; you can even uninstall the original later)\n");
        out_nl();
    }
    return 602;
}

int makedirs(const net_pkg& pkg, const std::string& adodir)
{
    bool inst = false, anc = false;
    for (const net_pkgfile& f : pkg.files)
        if (!f.temp.empty())
            (f.kind == 1 ? inst : anc) = true;
    if (inst) {
        std::string dir = adodir;
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        char parent[PATH_BUFSIZE] = {}, leaf[PATH_BUFSIZE] = {};
        path_split(dir.c_str(), parent, leaf);
        if (parent[0] != '\0' && !exists(parent))
            fio_mkdir(parent, true);
        if (!exists(dir))
            fio_mkdir(dir.c_str(), true);
        for (const net_pkgfile& f : pkg.files) {
            if (f.kind != 1 || f.temp.empty())
                continue;
            const std::string letter = adodir + f.local[0];
            if (!exists(letter))
                fio_mkdir(letter.c_str(), true);
            if (int rc = net_dirwritable(letter.c_str(), true))
                return rc;
        }
    }
    if (anc) {
        const std::string other = net_state.otherdir.empty() ? std::string(".") : net_state.otherdir;
        if (int rc = net_dirwritable(other.c_str(), true))
            return rc;
    }
    return 0;
}

// Writes the files of a kind: each copied beside its destination and renamed
// over it (fio_pendingfile).  created collects the destinations that did not exist before.
int copyfiles(const net_pkg& pkg, const std::string& adodir, int kind, std::vector<std::string>& created)
{
    int n = 0;
    for (const net_pkgfile& f : pkg.files) {
        if (f.kind != kind)
            continue;
        if (f.temp.empty()) {
            if (kind == 0) {
                out_spaces(6);
                out_text("skipping ");
                out_hilite(2, f.local);
                out_text(" (already exists and the same)\n");
                out_flush();
            }
            continue;
        }
        if (kind == 0) {
            out_spaces(6);
            out_text("copying  ");
            out_hilite(2, f.local);
            out_nl();
            out_flush();
        }
        const std::string dest = destpath(adodir, f);
        if (!destinside(adodir, f, dest))
            return err_msg(641);
        const bool isnew = !exists(dest);
        // The copy's owner closes and erases it on every way out short of
        // its placing: an error, a Break, an allocation that fails half way.
        fio_pendingfile out;
        int rc = out.create(dest) ? fio_copyinto(f.temp.c_str(), out.fd(), FIO_QUIET) : 603;
        if (rc == 0 && !out.close(false))
            rc = 693;  // a write error only the close reported
        if (rc == 0 && net_state.copyfault == ++n)
            rc = 699;
        if (rc == 0 && !out.place())
            rc = 603;
        if (rc) {
            out.discard();
            return err_file(rc, dest.c_str());
        }
        if (isnew)
            created.push_back(dest);
    }
    return 0;
}

bool readall(const std::string& path, std::string& out);
void trk_putback(const std::string& adodir, bool had, const std::string& before);

int copyin(net_pkg& pkg, const std::string& adodir)
{
    out_reset();
    bool inst = false, anc = false;
    for (const net_pkgfile& f : pkg.files)
        if (!f.temp.empty())
            (f.kind == 1 ? inst : anc) = true;
    if (!inst && !anc) {
        out_text("all files already exist and are up-to-date.\n");
        return 0;
    }
    if (int rc = makedirs(pkg, adodir))
        return rc;
    prog_discard_auto();
    std::vector<std::string> created;
    if (inst) {
        // Unlocked at the end of the block, on every way out.
        const dirlock lock(adodir, false);
        if (int rc = lock.rc())
            return rc;
        const brk_allowscope held(false);
        out_text("installing into " + adodir + "...\n");
        out_flush();
        // The tracking file as it was, to be put back should a copy fail.
        const std::string trk = adodir + "zanto.trk";
        std::string before;
        const bool had = exists(trk);
        int rc = had && !readall(trk, before) ? err_file(603, trk.c_str()) : 0;
        if (rc == 0)
            rc = trk_add(adodir, pkg);
        if (rc == 0) {
            rc = copyfiles(pkg, adodir, 1, created);
            if (rc) {
                // Take the entry out again and the files this run made, so
                // that the tracking file matches the disk.
                trk_putback(adodir, had, before);
                for (const std::string& c : created)
                    fio_eraseregular(c.c_str());
            }
        }
        if (rc == 0) {
            out_text("installation complete.\n");
            out_flush();
        }
        if (rc)
            return rc;
    }
    if (anc) {
        out_nl();
        out_text("copying into ");
        out_hilite(2, net_state.otherdir.empty() ? std::string("current directory") : net_state.otherdir);
        out_text("...\n");
        out_flush();
        if (int rc = copyfiles(pkg, adodir, 0, created))
            return rc;
        out_text("ancillary files successfully copied.\n");
        out_flush();
    }
    return 0;
}

void droptemps(net_pkg& pkg)
{
    for (net_pkgfile& f : pkg.files)
        if (!f.temp.empty()) {
            fio_erase(f.temp.c_str());
            f.temp.clear();
        }
}

// ---- The tracking file ------------------------------------------------------------------

const char* const trk_head[] = {"*! version 1.0.0", "* Do not erase or edit this file",
                                "* It is used by Zanto to track the ado and help", "* files you have installed.", ""};

std::string trk_header(int number)
{
    char first[16];
    std::snprintf(first, sizeof first, "* %08d", number);
    std::string s = std::string(first) + "\r\n";
    for (const char* l : trk_head)
        s += std::string(l) + "\r\n";
    return s;
}

std::string trk_entry(const net_pkg& pkg, bool fresh)
{
    std::string s =
        "S " + pkg.site + "\r\nN " + pkg.name + "\r\nD " + pkg.date + "\r\nU " + std::to_string(pkg.unique) + "\r\n";
    for (const std::string& d : pkg.description)
        s += "d " + d + "\r\n";
    for (const net_pkgfile& f : pkg.files) {
        if (f.kind != 1)
            continue;
        s += "f " + (fresh ? std::string(1, f.local[0]) + "\\" + f.local : f.local) + "\r\n";
    }
    return s + "e\r\n";
}

// The whole file, or false when it cannot be read.
bool readall(const std::string& path, std::string& out)
{
    const reading file(path);
    if (file.fd < 0)
        return false;
    out.clear();
    char buf[1024];
    long n;
    while ((n = fio_read(file.fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    return n == 0;
}

// The header number of the tracking file's text, or -1.
int headernumber(const std::string& text)
{
    if (text.size() < 10 || text[0] != '*' || text[1] != ' ')
        return -1;
    const std::string digits = text.substr(2, 8);
    char* end = nullptr;
    const long v = std::strtol(digits.c_str(), &end, 10);
    if (end == digits.c_str() || (*end != '\0' && *end != '\r' && *end != '\n' && *end != ' ') || v < 0)
        return -1;
    return static_cast<int>(v);
}

// Writes text as "next.trk", the new version of "zanto.trk" in adodir, in
// 1,024-byte pieces with a poll between pieces; its owner out then holds it
// closed, to be placed by trk_replace, and erases it on every other way out
// (an exception included).  0, 1 on Break, 699 on a short write, 603 when it
// cannot be created or closed.
int writenext(fio_pendingfile& out, const std::string& adodir, const std::string& text)
{
    const std::string trk = adodir + "zanto.trk", next = adodir + "next.trk";
    if (exists(next))
        fio_erase(next.c_str());
    if (!out.create(trk, next))
        return err_file(603, next.c_str());
    for (std::size_t at = 0; at < text.size(); at += 1024) {
        if (int rc = brk_poll()) {
            out.discard();
            return rc;
        }
        const std::size_t n = std::min<std::size_t>(1024, text.size() - at);
        if (fio_write(out.fd(), text.data() + at, n) != static_cast<long>(n)) {
            out.discard();
            return err_msg(699);
        }
    }
    if (!out.close(false))
        return err_file(603, next.c_str());
    return 0;
}

void couldnotrename(const std::string& one, const std::string& two)
{
    out_errline("could not rename " + one + " to " + two + "\n");
}

// The closed "next.trk" that out holds replaces "zanto.trk"; "backup.trk"
// holds the old version meanwhile and is gone afterwards.
int trk_replace(fio_pendingfile& out, const std::string& adodir)
{
    const std::string trk = adodir + "zanto.trk", next = adodir + "next.trk", backup = adodir + "backup.trk";
    const bool had = exists(trk);
    if (had) {
        fio_erase(backup.c_str());
        if (fio_copy(trk.c_str(), backup.c_str(), FIO_WRITE | FIO_QUIET) != 0) {
            out.discard();
            couldnotrename(trk, backup);
            return 699;
        }
    }
    if (!out.place()) {
        fio_erase(backup.c_str());
        couldnotrename(next, trk);
        return 699;
    }
    fio_erase(backup.c_str());
    return 0;
}

// Puts the tracking file back as it was before an entry was added.
void trk_putback(const std::string& adodir, bool had, const std::string& before)
{
    const std::string trk = adodir + "zanto.trk";
    if (!had) {
        fio_erase(trk.c_str());
        return;
    }
    fio_pendingfile out;
    if (writenext(out, adodir, before) == 0)
        trk_replace(out, adodir);
}

// Reads every entry of a tracking file: 0, or a code.
int trk_entries(const std::string& trk, std::vector<net_pkg>& out)
{
    out.clear();
    net_stream s;
    if (net_stream_open(s, trk.c_str(), NS_READ, true) != 0)
        return err_file(603, trk.c_str());
    const int rc = trk_each(s, [&](net_pkg& p) {
        out.push_back(std::move(p));
        return 0;
    });
    net_stream_close(s);
    return rc;
}

// A stored path that uninstalling may erase: one folder of the ado folder
// and a plain file name, separated by "\" (or "/"); rel gets it with "/".
// A path that could leave the ado folder ("..", an absolute path, a drive)
// or names no folder is refused.
bool storedform(const std::string& path, std::string& rel)
{
    const std::size_t sep = path.find_first_of("/\\");
    if (sep == std::string::npos)
        return false;
    const std::string folder = path.substr(0, sep), name = path.substr(sep + 1);
    for (const std::string& part : {folder, name})
        if (part.find_first_of("/\\:") != std::string::npos || !net_safename(part))
            return false;
    rel = folder + "/" + name;
    return true;
}

}  // namespace

int trk_add(const std::string& adodir, net_pkg& pkg)
{
    const std::string trk = adodir + "zanto.trk", next = adodir + "next.trk";
    fio_erase(next.c_str());
    std::string text;
    if (exists(trk)) {
        std::string old;
        const int number = readall(trk, old) ? headernumber(old) : -1;
        if (number < 0 || number >= 99999999)
            return err_file(603, trk.c_str());
        pkg.unique = number + 1;
        char first[16];
        std::snprintf(first, sizeof first, "* %08d", pkg.unique);
        text = first + old.substr(10);
    } else {
        pkg.unique = 1;
        text = trk_header(1);
    }
    text += trk_entry(pkg, true);
    fio_pendingfile out;
    if (int rc = writenext(out, adodir, text))
        return rc;
    return trk_replace(out, adodir);
}

int trk_dropentry(const std::string& adodir, int position)
{
    const std::string trk = adodir + "zanto.trk";
    std::string old;
    if (!exists(trk)) {
        out_errline("tracking file unexpectedly missing\n");
        return 601;
    }
    if (!readall(trk, old))
        return err_file(603, trk.c_str());
    const int number = headernumber(old);
    if (number < 0)
        return err_file(603, trk.c_str());
    std::vector<net_pkg> entries;
    if (int rc = trk_entries(trk, entries))
        return rc;
    std::string text = trk_header(number);
    for (const net_pkg& p : entries) {
        if (p.position == position)
            continue;
        text += trk_entry(p, false);
    }
    fio_pendingfile out;
    if (int rc = writenext(out, adodir, text))
        return rc;
    return trk_replace(out, adodir);
}

int trk_remove(const std::string& adodir, const net_pkg& pkg)
{
    prog_discard_auto();
    const std::string trk = adodir + "zanto.trk";
    std::vector<net_pkg> entries;
    if (exists(trk))
        if (int rc = trk_entries(trk, entries))
            return rc;
    for (const net_pkgfile& f : pkg.files) {
        std::string rel;
        if (!storedform(f.local, rel))
            continue;
        bool shared = false;
        for (const net_pkg& other : entries) {
            if (other.position == pkg.position)
                continue;
            for (const net_pkgfile& g : other.files) {
                std::string grel;
                shared = shared || sameicase(storedform(g.local, grel) ? grel : g.local, rel);
            }
        }
        const std::string path = adodir + rel;
        if (!shared && exists(path))
            fio_eraseregular(path.c_str());
    }
    return trk_dropentry(adodir, pkg.position);
}

int net_describe(net_args& a)
{
    std::string location, name;
    if (int rc = pkgname(a, location, name))
        return rc;
    net_optscope opts;
    if (int rc = net_optbegin(a, opts))
        return rc;
    fromoption(location);
    if (int rc = prs_opt_check())
        return rc;
    if (int rc = usesite(location))
        return rc;
    net_pkg pkg;
    if (int rc = net_loadpkg(pkg, net_state.site.c_str(), name.c_str()))
        return rc;
    return net_showpkg(pkg, 1 | 4);
}

int net_install(net_args& a, bool install)
{
    const bool viewer = inviewer();
    if (viewer) {
        out_nl();
        out_sepline(2);
        out_hilite(2, install ? "package installation" : "copying of ancillary files");
        out_nl();
        out_sepline(2);
        out_nl();
    }
    const std::string adodir = net_adodir();
    std::string location, name;
    if (int rc = pkgname(a, location, name))
        return rc;
    if (viewer) {
        out_text("package name:  ");
        out_hilite(2, name);
        out_nl();
    }
    net_optscope opts;
    if (int rc = net_optbegin(a, opts))
        return rc;
    const bool all = prs_opt_onoff("all", 3, 0) != 0;
    const bool replace = prs_opt_onoff("replace", 7, 0) != 0;
    fromoption(location);
    if (int rc = prs_opt_check())
        return rc;
    if (int rc = usesite(location))
        return rc;
    if (viewer) {
        out_spaces(8);
        out_text("from:  ");
        out_hilite(2, net_state.site);
        out_nl();
        out_nl();
    }
    net_pkg pkg;
    if (int rc = net_loadpkg(pkg, net_state.site.c_str(), name.c_str()))
        return rc;
    net_pkgselect(pkg, install || all, !install || all);
    if (pkg.files.empty()) {
        out_text(std::string("nothing to ") + (install ? "install\n" : "copy\n"));
        return 0;
    }
    out_text("checking ");
    out_hilite(2, name.substr(0, name.size() > 4 && name.compare(name.size() - 4, 4, ".pkg") == 0 ? name.size() - 4
                                                                                                  : name.size()));
    out_text(" consistency and verifying not already installed...\n");
    out_flush();
    int rc = fetchfiles(pkg);
    if (rc == 0)
        rc = conflicts(pkg, adodir, replace);
    if (rc) {
        droptemps(pkg);
        out_reset();
        out_text("(no action taken)\n");
        return rc;
    }
    rc = copyin(pkg, adodir);
    droptemps(pkg);
    if (rc)
        return rc;
    out_reset();
    if (viewer)
        out_sepline(2);
    return 0;
}
