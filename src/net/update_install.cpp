// The installing subcommands of `update`: `update ado` (the ado-files newer
// than the installed date, into the updates folder or one of the user's),
// `update executable` (the new executable downloaded as "dirara.bin"),
// `update all`, and `update swap`, which on this platform does not replace
// the running program: it says where the downloaded executable lies.
//
// Every file is fetched and checked (the site's ".sum" beside it, whatever
// `set checksum` says) before anything is installed; each is written beside
// its destination and renamed into place; only the last component of a
// contents line's local name is used, and names that are empty, "." or ".."
// are skipped, so nothing is written outside the target folder.
#include <cstring>
#include <string>
#include <vector>

#include "pkg_common.h"
#include "update_common.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/core/fileio.h"
#include "zanto/core/pending_file.h"
#include "zanto/net/netstream.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"
#include "zanto/net/update.h"

using namespace pkg;

namespace {

// Carries out the installing side of the update command. Each subcommand reads its options and
// hands over to adoinstall or exeinstall, which contact the site first, because that sets
// upd_state.updir, the place where dates and files are then looked up. They compare the installed
// date with the available one, lock the target folder and leave the transfer to adosteps or
// exedownload. Downloads go to temporary files and reach the target through placefile. An ado
// update writes its date last, so one that stops early still counts as outstanding. The swap step
// replaces nothing and reports where the download lies.
constexpr std::size_t LOCATION_MAX = 127;

// The title is drawn only in the viewer; elsewhere the call prints nothing. Both the highlighted
// and the plain form stand between two separator lines.
void banner(const char* title, bool hilite)
{
    if (!inviewer())
        return;
    out_sepline(2);
    if (hilite)
        out_hilite(2, title);
    else
        out_text(title);
    out_nl();
    out_sepline(2);
}

// The option into(): a local folder, made absolute.  Empty when not given.
int intoopt(std::string& out)
{
    // Cleared first, so that an absent or refused option leaves out empty. The callers take an
    // empty result with code 0 as the request for their own default folder.
    out.clear();
    const std::string v = optstring("into", 4, PATH_BUFSIZE);
    if (v.empty())
        return 0;
    if (v.size() > LOCATION_MAX || v.find(' ') != std::string::npos || path_isurl(v.c_str()))
        return syntax();
    char buf[PATH_BUFSIZE];
    std::snprintf(buf, sizeof buf, "%s", v.c_str());
    // The length is tested again because making a relative folder absolute can lengthen it: 120
    // characters typed below a 10-character prefix become 130, over the limit of 127.
    if (!fname_absolute(buf) || std::strlen(buf) > LOCATION_MAX)
        return syntax();
    out = buf;
    return 0;
}

// An option of one word of up to 11 characters; empty when not given.
int shortopt(const char* name, std::string& out)
{
    out = optstring(name, static_cast<int>(std::strlen(name)), PATH_BUFSIZE);
    if (out.size() > 11 || out.find(' ') != std::string::npos)
        return syntax();
    return 0;
}

// ---- Lettered folders -------------------------------------------------------------

// The subfolder a name goes into ("" for the target itself).
std::string letter(const std::string& name)
{
    if (name.empty())
        return {};
    // Lower-case letters, digits and the underscore have a subfolder: "abc.ado" goes into "a" and
    // "_x.ado" into "_", while "Abc.ado" yields "" and stays in the target itself. mkdirs creates
    // this same set, so the two must change together.
    const char c = name[0];
    if (c == '_' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return std::string(1, c);
    return {};
}

// Builds the final path of one file. With target "/t/" and lettered set, "abc.ado" becomes
// "/t/a/abc.ado"; with lettered unset it becomes "/t/abc.ado". A name without a subfolder lies
// directly in the target either way.
std::string destpath(const std::string& target, bool lettered, const std::string& name)
{
    const std::string sub = lettered ? letter(name) : std::string();
    return sub.empty() ? join(target, name) : join(join(target, sub), name);
}

// A folder that is already writable is left alone. Otherwise creation is attempted and its own
// result ignored: the second test decides, so the code returned tells whether the folder can be
// used, not whether it was new.
int mkdir1(const std::string& dir)
{
    if (net_dirwritable(dir.c_str(), false) == 0)
        return 0;
    fio_mkdir(dir.c_str(), true);
    return net_dirwritable(dir.c_str(), true);
}

// Makes the target before the 37 subfolders inside it (underscore, 26 letters, 10 digits). The
// first folder that cannot be written ends the work with its code, and the folders made until then
// remain.
int mkdirs(const std::string& target, bool lettered)
{
    if (int rc = mkdir1(target))
        return rc;
    if (!lettered)
        return 0;
    std::string subs = "_";
    for (char c = 'a'; c <= 'z'; ++c)
        subs += c;
    for (char c = '0'; c <= '9'; ++c)
        subs += c;
    for (const char c : subs)
        if (int rc = mkdir1(join(target, std::string(1, c))))
            return rc;
    return 0;
}

// ---- The contents file -----------------------------------------------------------

std::vector<std::string> words(const std::string& s)
{
    std::vector<std::string> out;
    std::size_t p = 0;
    while (true) {
        const std::size_t b = s.find_first_not_of(" \t\r\n", p);
        if (b == std::string::npos)
            break;
        // For a word that ends the string the search finds nothing and gives npos; the minimum
        // turns that into the string's size, so the last word is kept and the next pass ends the
        // loop.
        const std::size_t e = std::min(s.find_first_of(" \t\r\n", b), s.size());
        out.push_back(s.substr(b, e - b));
        p = e;
    }
    return out;
}

}  // namespace

namespace upd {

// Takes a line apart as a date, the site's name for the file, an optional local name and optional
// class words. Lines that do not apply are skipped, whereas a climbing name ends the reading.
// Entries are appended to files, which may hold earlier lines when an error is returned.
int readcontents(const std::string& path, double installed, const std::string& adodir, std::vector<upd_file>& files)
{
    const bool url = path_isurl(adodir.c_str());
    net_stream s;
    if (net_stream_open(s, path.c_str(), NS_READ, true) != 0)
        return 9610;
    char buf[81];
    int r;
    while ((r = net_stream_readline(s, buf, sizeof buf)) > 0) {
        std::size_t rest = 0;
        const std::string line = buf;
        upd_file f;
        f.date = upd_datetext(line, &rest);
        // adoinstall passes a value above 0, so a line without a readable date, which counts as 0,
        // is dropped together with the old ones. An equal date is dropped too: with 100 installed,
        // 100 is skipped and 101 kept.
        if (upd_datevalue(f.date) <= installed)
            continue;
        const std::vector<std::string> w = words(line.substr(std::min(rest, line.size())));
        if (w.empty() || w[0].size() > LOCATION_MAX)
            continue;
        // Up to two words mean that no class is named, so the line applies to everyone. From the
        // third word on, one match with UPD_EXECLASS is enough: "a.ado a.ado x win" applies when
        // that constant is "win", "a.ado a.ado x" does not.
        bool applies = w.size() <= 2;
        for (std::size_t i = 2; i < w.size(); ++i)
            if (w[i] == UPD_EXECLASS)
                applies = true;
        if (!applies)
            continue;
        // A name that climbs above the web site's root is refused before
        // anything is fetched: joined with the site it would name no file
        // of that site.
        if (net_climbsout(adodir, w[0])) {
            net_stream_close(s);
            out_errline("\"" + w[0] + "\"\n");
            return err_msg(641);
        }
        // Without a second word the site's name serves for both ends. The folder part is cut off
        // below, so "sub/abc.ado" alone is fetched under that name but installed as "abc.ado".
        std::string local = w.size() >= 2 ? w[1] : w[0];
        if (local.size() > LOCATION_MAX)
            continue;
        const std::size_t sep = local.find_last_of("/\\:");
        if (sep != std::string::npos)
            local.erase(0, sep + 1);
        if (!net_safename(local))
            continue;  // empty, ".", ".." or a control character: never written
        f.local = local;
        f.site.clear();
        for (const char c : w[0]) {
            // In a URL an unescaped "#" would start the fragment and cut the name short there. In
            // a local folder the character is an ordinary part of the name and must stay as it is.
            if (url && c == '#')
                f.site += "%23";
            else
                f.site += c;
        }
        files.push_back(f);
    }
    net_stream_close(s);
    // The loop ends on 0 at the end of the file and on a negative value when reading fails; the
    // latter must not pass for a short but complete list.
    return r < 0 ? 692 : 0;
}

int writedate(const std::string& target, const std::string& latest)
{
    const std::string datefile = join(target, "update");
    const std::string line = latest + "\r\n";
    // The owner closes and erases the new file on every way out short of
    // its placing.
    fio_pendingfile out;
    bool ok = out.create(datefile);
    // Each step runs only if the one before succeeded, and a short write counts as a failure. So
    // commit is reached only with the whole line written, and a failed attempt does not put a
    // partial date in place.
    ok = ok && fio_write(out.fd(), line.data(), line.size()) == static_cast<long>(line.size());
    ok = ok && out.commit(false);
    if (!ok) {
        out.discard();
        out_errline("update installed but could not rewrite date-tracking file\n");
        return 603;
    }
    return 0;
}

}  // namespace upd

namespace {

// ---- update ado -----------------------------------------------------------------------

int adosteps(const std::string& target, bool lettered, double installed, const std::string& latest)
{
    out_nl();
    out_text("Ado-file update log\n");
    out_text("    1.  verifying " + target + " is writeable\n");
    out_flush();
    // Comes before the contents file is fetched, so a target that cannot be written ends the
    // update before any of the listed files is downloaded.
    if (int rc = mkdirs(target, lettered))
        return rc;

    out_text("    2.  obtaining list of files to be updated\n");
    out_flush();
    const std::string adodir = join(upd_state.updir, "ado");
    char contents[PATH_BUFSIZE];
    tmp_newname(contents, sizeof contents);
    if (int rc = upd::fetchchecked(join(adodir, "contents"), contents, 0))
        return rc;

    out_text("    3.  downloading relevant files to temporary area\n");
    out_flush();
    std::vector<upd::upd_file> files;
    if (int rc = upd::readcontents(contents, installed, adodir, files))
        return rc;
    // All downloads finish before the first installation. If the third of five files fails, the
    // function returns here and the target has gained at most its folders, not two files of a new
    // release beside older ones.
    for (upd::upd_file& f : files) {
        out_spaces(8);
        out_text("downloading ");
        out_hilite(2, f.local);
        out_nl();
        out_flush();
        char temp[PATH_BUFSIZE];
        tmp_newname(temp, sizeof temp);
        f.temp = temp;
        if (int rc = upd::fetchchecked(join(adodir, f.site), f.temp, 0))
            return rc;
    }

    out_text("    4.  examining files\n");
    out_flush();
    for (upd::upd_file& f : files) {
        char temp[PATH_BUFSIZE];
        tmp_newname(temp, sizeof temp);
        // The kind of file is judged by the name it will be installed under, since the downloaded
        // copy has only a generated temporary name. Text files go through copytextfile, the others
        // are copied by fio_fetch.
        const int rc = path_istextfile(f.local.c_str()) ? copytextfile(f.temp.c_str(), temp, true)
                                                        : fio_fetch(f.temp.c_str(), temp, FIO_QUIET);
        if (rc)
            return rc;
        // The downloaded copy is no longer needed. From here on f.temp must name the second copy,
        // because the installing loop places and erases whatever f.temp holds.
        fio_erase(f.temp.c_str());
        f.temp = temp;
    }

    out_text("    5.  installing files\n");
    out_flush();
    prog_discard();
    // Lives until the function returns, so it spans the writing of the date as well as the placing
    // of the files.
    const brk_allowscope held(false);  // files are being replaced
    for (upd::upd_file& f : files) {
        const std::string dest = destpath(target, lettered, f.local);
        if (int rc = placefile(f.temp, dest))
            return rc;
        fio_erase(f.temp.c_str());
        // A file that now lies in its lettered subfolder may have an older copy directly in the
        // target. That copy is erased, so that only the new one remains; it happens after
        // placefile succeeded, so a failure does not cost the old copy.
        if (lettered && !letter(f.local).empty()) {
            const std::string flat = join(target, f.local);
            if (plat_stat(flat.c_str()) == PLAT_FILE)
                fio_erase(flat.c_str());
        }
    }

    out_text("    6.  setting last date updated\n");
    out_flush();
    // Must stay after the loop: if placing a file fails, the old date remains and the next update
    // selects the same lines again.
    if (int rc = upd::writedate(target, latest))
        return rc;
    out_nl();
    out_text("Updates successfully installed.\n");
    out_nl();
    out_text("Recommendation\n");
    if (!files.empty())
        out_qtx("    See help {help whatsnew} to learn about the new features\n");
    else
        out_text("    Do nothing; there were no files that were relevant for you\n");
    if (inviewer())
        out_sepline(2);
    return 0;
}

// Decides whether there is anything to do before the target is touched. The contact must come
// first, because adoavail and adosteps both read the directory it stores.
int adoinstall(const std::string& site, const std::string& target, bool force, bool lettered)
{
    if (int rc = upd::contact(site, false))
        return rc;
    // With force the installed date counts as 1: low enough to admit practically any dated line,
    // yet above the 0 that stands for an unreadable date.
    double installed = 1;
    if (!force) {
        installed = upd_datevalue(upd::adodate());
        if (installed <= 0) {
            out_nl();
            out_text("The file stating the date (update level) of the base Zanto ado-files is\n");
            out_text("missing or could not be opened or contains junk.  This is cause for concern\n");
            out_text("because there is no way that should happen; the file was copied when Zanto was\n");
            out_text("installed should never be changed after that.  Either\n");
            out_nl();
            out_text("    1) you have used -sysdir- during this session to change the directories\n");
            out_text("       where Zanto thinks it is installed and have changed them incorrectly;\n");
            out_text("       exit Zanto and try again.\n");
            out_nl();
            out_text("    2) Zanto is not installed correctly; fix or reinstall.\n");
            out_nl();
            out_text("    3) Zanto has become corrupted; find out why before reinstalling.\n");
            return err_file(601, nullptr);
        }
    }
    const std::string latest = upd::adoavail();
    if (installed >= upd_datevalue(latest)) {
        out_text("ado-files already up to date\n");
        if (inviewer())
            out_sepline(2);
        return 0;
    }
    // Taken only once an update is known to be needed, and in scope until adosteps has returned,
    // so the whole installation runs under it.
    dirlock lock(target, true);
    if (lock.rc())
        return lock.rc();
    return adosteps(target, lettered, installed, latest);
}

// ---- update executable -------------------------------------------------------------------

int exedownload(const std::string& name, const std::string& dir, const std::string& cls, bool defaults)
{
    out_nl();
    out_text("Executable update log\n");
    out_text("    1.  verifying \"" + dir + "\" is writeable\n");
    out_flush();
    if (int rc = net_dirwritable(dir.c_str(), true))
        return rc;
    out_text("    2.  downloading new executable\n");
    out_flush();
    const std::string bin = upd_binname(name);
    char temp[PATH_BUFSIZE];
    tmp_newname(temp, sizeof temp);
    if (int rc = upd::fetchchecked(join(join(upd_state.updir, cls), bin), temp, 0)) {
        fio_erase(temp);
        return rc;
    }
    // The code is kept so that the temporary copy is erased whether or not the placing succeeded.
    // The destination has the ".bin" name, so an executable called "x.exe" is not overwritten by
    // its successor "x.bin".
    const int rc = placefile(temp, join(dir, bin));
    fio_erase(temp);
    if (rc)
        return rc;
    out_nl();
    out_text("New executable successfully downloaded\n");
    // The hint is limited to the default class and name, because the swap step looks for the file
    // name derived from UPD_EXENAME and no other.
    if (defaults) {
        out_nl();
        out_text("Instructions\n");
        out_text("    1.  Type ");
        out_qtx("{zanto update swap:update swap}");
        out_nl();
    }
    if (inviewer())
        out_sepline(2);
    return 0;
}

int exeinstall(const std::string& site, const std::string& name, const std::string& cls, const std::string& dir,
               bool force, bool defaults)
{
    if (int rc = upd::contact(site, false))
        return rc;
    const double installed = force ? 1 : upd_datevalue(UPD_EXEDATE);
    const double latest = upd_datevalue(upd::exeavail(cls));
    // Without this test a forced request would compare 1 with 0 and claim that the executable is
    // up to date, although the site gave no usable date for the class.
    if (latest <= 0 && force) {
        out_errline("no update available\n");
        return 601;
    }
    if (installed >= latest) {
        out_text("executable already up to date\n");
        if (inviewer())
            out_sepline(2);
        return 0;
    }
    dirlock lock(dir, false);
    if (lock.rc())
        return lock.rc();
    return exedownload(name, dir, cls, defaults);
}

}  // namespace

// Replaces the extension of the last path component: "x.exe" gives "x.bin" and "x" gives "x.bin".
// A dot at the very start or in a folder name is no extension, so ".x" gives ".x.bin" and "a.b/c"
// gives "a.b/c.bin".
std::string upd_binname(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    const std::size_t sep = name.find_last_of("/\\");
    if (dot == std::string::npos || dot == 0 || (sep != std::string::npos && dot < sep))
        return name + ".bin";
    return name.substr(0, dot) + ".bin";
}

bool upd_swappending() { return prog_file_exists(join(upd::progdir(), upd_binname(UPD_EXENAME)).c_str()); }

void upd_startswitch(const std::string& directory)
{
    upd_state.dldir = directory.substr(0, 498);
    const std::string bin = join(upd_state.dldir, upd_binname(UPD_EXENAME));
    out_text("(/u: the downloaded executable " + bin + " is not installed automatically\n");
    out_text(" on this platform; install it by hand)\n");
}

namespace upd {

int ado(net_args& a)
{
    if (qtx_current)
        qtx_notify(qtx_current, 11);
    banner("update ado", false);
    net_optscope scope;
    if (int rc = net_optbegin(a, scope))
        return rc;
    std::string from, into;
    if (int rc = fromopt(from))
        return rc;
    if (int rc = intoopt(into))
        return rc;
    const bool lettered = prs_opt_onoff("lettered", 1, 0) != 0;
    const bool force = prs_opt_onoff("force", 5, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    std::string target = into;
    bool letters = lettered;
    // The updates folder is lettered whatever the option says; the option matters only for a
    // folder given with into().
    if (into.empty()) {
        target = upd::sysdir("UPDATES");
        letters = true;
        upd_state.dldir = progdir();
    } else {
        upd_state.dldir = into;
    }
    return adoinstall(from, target, force, letters);
}

int executable(net_args& a)
{
    banner("update executable", true);
    net_optscope scope;
    if (int rc = net_optbegin(a, scope))
        return rc;
    std::string from, into, cls, name;
    if (int rc = fromopt(from))
        return rc;
    if (int rc = intoopt(into))
        return rc;
    if (int rc = shortopt("class", cls))
        return rc;
    if (int rc = shortopt("name", name))
        return rc;
    const bool force = prs_opt_onoff("force", 5, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    // The executable's name names a file in the download folder only.
    if (name.find_first_of("/\\:") != std::string::npos || name == "." || name == ".." ||
        cls.find_first_of("/\\:") != std::string::npos || cls == "." || cls == "..")
        return syntax();
    // Worked out before the empty values are replaced by the defaults below, since afterwards a
    // typed name could not be told from a default one.
    const bool defaults = cls.empty() && name.empty();
    const std::string dir = into.empty() ? progdir() : into;
    upd_state.dldir = dir;
    return exeinstall(from, name.empty() ? UPD_EXENAME : name, cls.empty() ? UPD_EXECLASS : cls, dir, force, defaults);
}

int all(net_args& a)
{
    if (qtx_current)
        qtx_notify(qtx_current, 11);
    banner("update all", true);
    net_optscope scope;
    if (int rc = net_optbegin(a, scope))
        return rc;
    std::string from;
    if (int rc = fromopt(from))
        return rc;
    if (int rc = prs_opt_check())
        return rc;
    const bool viewer = inviewer();
    out_nl();
    if (!viewer)
        out_sepline(2);
    out_hilite(2, "> update ado");
    out_nl();
    if (int rc = adoinstall(from, upd::sysdir("UPDATES"), false, true))
        return rc;
    out_nl();
    if (!viewer)
        out_sepline(2);
    out_hilite(2, "> update executable");
    out_nl();
    // Uses the site that the ado step has just stored, so contact skips the validation but reads
    // the index again. This line is also reached when the ado-files were already up to date,
    // because that returns 0.
    return exeinstall(site(), UPD_EXENAME, UPD_EXECLASS, progdir(), false, true);
}

int swap(net_args& a)
{
    net_optscope scope;
    if (int rc = net_optbegin(a, scope))
        return rc;
    const bool clear = prs_opt_onoff("clear", 5, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    // Unsaved data stops the command before the download is even looked for, unless clear was
    // given.
    if (ds_changed() && !clear)
        return err_msg(4);
    if (upd_state.dldir.empty())
        upd_state.dldir = progdir();
    const std::string bin = join(progdir(), upd_binname(UPD_EXENAME));
    if (plat_stat(bin.c_str()) != PLAT_FILE) {
        out_classguard keep;
        out_nlin(OUT_ERROR);
        out_text("File " + bin + " was not found, aborting swap.");
        out_nl();
        return 601;
    }
    // A downloaded program is never started or copied over the running one
    // here: the user installs it.
    out_errline("The new executable was downloaded to " + bin + ".\n");
    out_errline("Zanto does not replace its own executable on this platform: exit Zanto\n");
    out_errline("and install the new executable by hand.\n");
    // A code other than 0 even though the file was found, so that a caller does not take the
    // executable for replaced.
    return 702;
}

}  // namespace upd
