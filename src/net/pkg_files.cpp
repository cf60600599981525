// Package-site files: the table of contents "zanto.toc" of a download site
// and package descriptions (".pkg", and the entries of the tracking file,
// which use the same line language), read into their records, and the two
// displays built from them: the contents of a site and a package.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pkg_common.h"
#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/net/netstream.h"
#include "zanto/core/nfmt.h"
#include "zanto/net/packages.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"

namespace {

// One token of a site-file line from pos: quotes group, the delimiters end it.
std::string linetoken(const std::string& line, std::size_t& pos)
{
    // The scan is done by net_args on a copy of the line; pos is handed in and written back, so
    // successive calls walk along the same line. An empty result means no token was left, or an
    // empty one.
    net_args a;
    a.text = line;
    a.pos = pos;
    std::string t = a.word();
    pos = a.pos;
    return t;
}

// Reads one line (tabs made blanks): 1 a line, 0 the end, -1 an error.
int getline(net_stream& s, std::string& line)
{
    char buf[NET_LINEMAX + 1];
    const int r = net_stream_readline(s, buf, sizeof buf);
    if (r < 0)
        return -1;
    if (r == 0)
        return 0;
    // Tabs become blanks here so that the tag tests and the trimming further on need to know one
    // kind of white space.
    line = buf;
    for (char& c : line)
        if (c == '\t')
            c = ' ';
    return 1;
}

// A version line: 0 (used or ignored) or 610 after its message.
int versionline(const std::string& line, int& version, bool toc)
{
    std::size_t p = 1;
    while (p < line.size() && line[p] == ' ')
        ++p;
    // At most three characters are looked at, so stoi cannot overflow. "v 3" sets version to 3 and
    // "v 4" gives 610, while "v x" and "v 0" leave the version as it was.
    const std::string v = line.substr(p, 3);
    std::size_t n = 0;
    while (n < v.size() && std::isdigit(static_cast<unsigned char>(v[n])))
        ++n;
    if (n == 0)
        return 0;
    const int value = std::stoi(v.substr(0, n));
    if (value <= 0)
        return 0;
    if (value > 3) {
        out_classguard keep;
        out_textin(OUT_ERROR, "your version of Zanto does not understand version " + std::to_string(value) +
                                  (toc ? " zanto.toc files;\n" : " package files;\n"));
        out_qtx("you should update your copy of Zanto -- see help {help update}\n");
        return 610;
    }
    version = value;
    return 0;
}

// A tagged line has at least two characters, which is why callers may take substr(2) without a
// length check; for a tag and a blank alone it yields an empty string. A bare "d" or "e" with no
// blank needs tagalone.
bool tagged(const std::string& line, char tag) { return line.size() >= 2 && line[0] == tag && line[1] == ' '; }
bool tagalone(const std::string& line, char tag) { return line.size() == 1 && line[0] == tag; }

// Texts of a package go into its pool: false when they no longer fit.
bool pool_take(net_pkg& pkg, std::size_t n)
{
    // The pool is a running count of characters, one extra per call, held against NET_PKGPOOL. On
    // false nothing has been added, so the count still matches what the record holds.
    if (pkg.pool + static_cast<int>(n) + 1 > NET_PKGPOOL)
        return false;
    pkg.pool += static_cast<int>(n) + 1;
    return true;
}

int toolong() { return err_msg(640); }

// A file of a package read from a site; its local name must make a safe
// base name, since that is what gets written.
int pkgfile(net_pkg& pkg, const std::string& local, const std::string& site, int kind)
{
    if (pkg.files.size() >= NET_PKGFILES)
        return toolong();
    if (!pool_take(pkg, local.size() + site.size()))
        return toolong();
    net_pkgfile f;
    f.local = local;
    // The site name is stored just when it differs from the local one. Whoever needs the remote
    // name must therefore fall back to local when site is empty, as net_checkclimb and net_showpkg
    // do.
    if (site != local)
        f.site = site;
    // Kind 1 is an installation file and kind 0 an ancillary one; the displays and net_pkgselect
    // sort by these values.
    f.kind = kind;
    pkg.files.push_back(f);
    return 0;
}

int checkedfile(net_pkg& pkg, const std::string& local, const std::string& site, int kind)
{
    // The check is made on the last part of the name, in lower case, so directories ahead of it
    // are not judged here. Names from a tracking file go straight to pkgfile instead.
    if (!net_safename(net_localbase(local)))
        return err_msg(641);
    return pkgfile(pkg, local, site, kind);
}

// "g platform file [name]" and "G ...".
int platfile(net_pkg& pkg, const std::string& line, bool always)
{
    std::size_t pos = 2;
    const std::string platform = linetoken(line, pos);
    if (platform.empty())
        return 0;
    // Lines for other platforms are skipped without a message, so one description can list files
    // for several. Just these two spellings are accepted; "Win" would be skipped as well.
    if (platform != "WIN" && platform != "win")
        return 0;
    // The platform alone (nothing after it, not even a blank) names no file:
    // the line is ignored; anything after it must begin with the file.
    if (pos >= line.size())
        return 0;
    const std::string file = linetoken(line, pos);
    if (file.empty()) {
        out_classguard keep;
        out_textin(OUT_ERROR, std::string("\"") + line[0] + " " + platform + "\"\n");
        return err_msg(641);
    }
    // The first name is the one to fetch and the second the one to store under; with no second
    // name they are the same. "g WIN a1.ado a.ado" gives local "a.ado" and site "a1.ado".
    std::string local = linetoken(line, pos);
    if (local.empty())
        local = file;
    // A "G" line makes the file an installation file whatever its extension; a "g" line leaves
    // that to the extension of the local name.
    const int kind = always ? 1 : (path_isadofile(local.c_str()) ? 1 : 0);
    return checkedfile(pkg, local, file, kind);
}

std::string basepart(const std::string& name)
{
    const std::size_t p = name.find_last_of("/\\:");
    return p == std::string::npos ? name : name.substr(p + 1);
}

// Carries out an "h" line by comparing its name, case included, with the last part of each local
// name. Just the files read so far are searched, so an "h" line has to follow the lines that
// supply its file. With "f ../l/a.ado" read earlier, "h a.ado" is met; otherwise 601 stops the
// reading.
int pkgneeds(const net_pkg& pkg, const std::string& line)
{
    const std::string want = pkg::trimmed(line.substr(2));
    for (const net_pkgfile& f : pkg.files)
        if (basepart(f.local) == want)
            return 0;
    out_classguard keep;
    out_markupin(OUT_ERROR, "{p 0 4}\n");
    out_text("package does not contain\n" + want + "\nfor WIN platform\n");
    out_qtx("{p_end}\n");
    return 601;
}

int descline(net_pkg& pkg, const std::string& text)
{
    // Description lines beyond the limit are dropped and the package still loads, whereas running
    // out of pool space fails it with 640.
    if (pkg.description.size() >= NET_PKGDESC)
        return 0;
    if (!pool_take(pkg, text.size()))
        return toolong();
    pkg.description.push_back(text);
    return 0;
}

// The markup of a site or package by its version: 1 old help markup.
int markup(int version) { return version == 1 ? 1 : 2; }

void reset_markup(int fmt)
{
    // The reset comes first so that the old help markup is switched on from a clean state, and so
    // that a version 2 or 3 page does not inherit it from an earlier one.
    out_reset();
    if (fmt == 1)
        out_qtx("{s6hlp}\n");
}

// Writes one clickable command in the markup in force, which must be the one reset_markup was
// given. For net, "describe a.pkg" and "a", format 1 gives "@net:describe a.pkg!a@" and format 2
// gives "{net describe a.pkg:a}".
void link(int fmt, const std::string& cmd, const std::string& args, const std::string& shown)
{
    if (fmt == 1)
        out_qtx("@" + cmd + ":" + args + "!" + shown + "@");
    else
        out_qtx("{" + cmd + " " + args + ":" + shown + "}");
}

void helplink(int fmt, const std::string& topic, const std::string& shown)
{
    if (fmt == 1)
        out_qtx("@" + topic + "!" + shown + "@");
    else
        out_qtx("{help " + topic + ":" + shown + "}");
}

std::string noext(const std::string& name)
{
    // The length test leaves a name that is nothing but ".pkg" alone, so the shown name does not
    // become empty. The comparison minds case.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pkg") == 0)
        return name.substr(0, name.size() - 4);
    return name;
}

// The heading of a package's installation or ancillary files; with pad at 0
// or more, the hint (or in a Viewer the link) to install or get them after
// that many blanks.
void fileshead(int fmt, const char* title, const char* verb, int pad, bool viewer, const std::string& shownname)
{
    out_nl();
    out_hilite(fmt, title);
    // A negative pad leaves out the hint altogether, which is how a package shown without flag 4
    // gets a plain heading.
    if (pad >= 0) {
        out_spaces(pad);
        if (viewer) {
            out_text("(");
            link(fmt, "net", verb + (" " + shownname), std::string("click here to ") + verb);
            out_text(")");
        } else {
            out_text("(type ");
            out_hilite(fmt, std::string("net ") + verb);
            out_text(" " + shownname + ")");
        }
    }
    out_nl();
}

}  // namespace

// Both the name check and other users of this function see the lower-case last part, so names
// differing just in case or directory give the same result.
std::string net_localbase(const std::string& name) { return pkg::lower(basepart(name)); }

bool net_climbsout(const std::string& site, const std::string& name)
{
    if (!path_isurl(site.c_str()))
        return false;
    // The depth of the site below its URL's root, then each part of the name.
    const std::size_t host = site.find("//") + 2;
    const std::size_t root = site.find_first_of("/\\", host);
    long depth = 0;
    // depth is captured by reference because the walk over the name must go on from the depth the
    // site's own path reached. Empty parts and "." count for nothing, so doubled or trailing
    // slashes do not alter it.
    const auto walk = [&depth](const std::string& path) {
        std::size_t p = 0;
        while (p <= path.size()) {
            const std::size_t e = std::min(path.find_first_of("/\\", p), path.size());
            const std::string part = path.substr(p, e - p);
            if (part == "..")
                --depth;
            else if (!part.empty() && part != ".")
                ++depth;
            if (depth < 0)
                return false;
            p = e + 1;
        }
        return true;
    };
    // A URL with no slash after its host has no path to walk and starts at depth 0, so a name
    // beginning with ".." climbs out at once.
    if (root != std::string::npos && !walk(site.substr(root)))
        return true;
    return !walk(name);
}

int net_checkclimb(const net_pkg& pkg)
{
    for (const net_pkgfile& f : pkg.files) {
        // The remote name is what gets joined to the site, so that is the one tested; an empty
        // site field means it equals the local name.
        const std::string& name = f.site.empty() ? f.local : f.site;
        if (net_climbsout(pkg.site, name)) {
            out_errline("\"" + name + "\"\n");
            return err_msg(641);
        }
    }
    return 0;
}

// Refuses an empty name, the two directory names and control characters. It expects a last part
// such as net_localbase returns, and does not look for separators itself.
bool net_safename(const std::string& base)
{
    if (base.empty() || base == "." || base == "..")
        return false;
    for (unsigned char c : base)
        if (c < 32 || c == 127)
            return false;
    return true;
}

// Fills toc from an open stream, starting from an empty record. Full tables are not errors here:
// too many entries or too much text ends the reading with 0, and what was gathered so far is kept.
// Just a read failure (692) or a version too new (610) gives a code.
int net_readtoc(net_toc& toc, net_stream& s)
{
    toc = net_toc();
    std::string line;
    for (;;) {
        const int r = getline(s, line);
        if (r < 0)
            return err_msg(692);
        if (r == 0)
            return 0;
        // The whole line must be OFF; anything read before it stays in toc, and the lines after it
        // are not read.
        if (line == "OFF") {
            toc.unavailable = true;
            return 0;
        }
        if (tagged(line, 'v')) {
            if (int rc = versionline(line, toc.version, true))
                return rc;
            continue;
        }
        if (tagged(line, 'd') || tagalone(line, 'd')) {
            const std::string text = line.size() > 2 ? line.substr(2) : std::string();
            // Surplus description lines are skipped, not treated as the end, because entries may
            // still follow them.
            if (toc.description.size() >= NET_TOCDESC)
                continue;
            if (toc.pool + static_cast<int>(text.size()) + 1 > NET_TOCPOOL)
                return 0;
            toc.pool += static_cast<int>(text.size()) + 1;
            toc.description.push_back(text);
            continue;
        }
        int kind = -1;
        if (tagged(line, 't'))
            kind = NET_TOC_DIR;
        else if (tagged(line, 'p'))
            kind = NET_TOC_PKG;
        else if (tagged(line, 'l'))
            kind = NET_TOC_LINK;
        // A line with no known tag is ignored, unlike in a package description, where it counts as
        // text.
        if (kind < 0)
            continue;
        if (toc.entries.size() >= NET_TOCENTRIES)
            return 0;
        net_tocentry e;
        e.kind = kind;
        std::size_t pos = 2;
        e.name = linetoken(line, pos);
        // A link line has one token more than the others, its location, ahead of the description.
        if (kind == NET_TOC_LINK)
            e.location = linetoken(line, pos);
        // The min keeps substr from throwing if pos has moved past the end of a line with no
        // description. "p abc Some title" gives the name "abc" and the description "Some title",
        // and needs 3 + 0 + 10 + 3 = 16 of the pool.
        e.description = pkg::trimmed(line.substr(std::min(pos, line.size())));
        const int need = static_cast<int>(e.name.size() + e.location.size() + e.description.size()) + 3;
        if (toc.pool + need > NET_TOCPOOL)
            return 0;
        toc.pool += need;
        toc.entries.push_back(std::move(e));
    }
}

// Reads one package up to its "e" line and returns 0, leaving the stream at the next entry, so
// trk_each can call it repeatedly. The end of the stream gives -1, which net_loadpkg takes as a
// normal end and trk_each as the end of the entries. Without tracking the record is not cleared
// here, so the caller must have emptied it. Other results are codes, with pkg partly filled.
int net_readpkg(net_pkg& pkg, net_stream& s, bool tracking)
{
    if (tracking)
        pkg.clear();
    std::string line;
    for (;;) {
        const int r = getline(s, line);
        if (r < 0)
            return err_msg(692);
        if (r == 0)
            return -1;
        int rc = 0;
        if (tagged(line, 'v')) {
            rc = versionline(line, pkg.version, false);
        } else if (!tracking && tagged(line, 'f')) {
            const std::string name = pkg::trimmed(line.substr(2));
            rc = checkedfile(pkg, name, name, path_isadofile(name.c_str()) ? 1 : 0);
        } else if (!tracking && (tagged(line, 'g') || tagged(line, 'G'))) {
            rc = platfile(pkg, line, line[0] == 'G');
        } else if (!tracking && tagged(line, 'h')) {
            // Requirements are checked as they are met, against the files gathered above this
            // line.
            rc = pkgneeds(pkg, line);
        } else if (tagged(line, 'F') || (tracking && tagged(line, 'f'))) {
            const std::string name = pkg::trimmed(line.substr(2));
            // A stored path is kept as written; uninstalling checks its form.
            rc = tracking ? pkgfile(pkg, name, name, 1) : checkedfile(pkg, name, name, 1);
        } else if (tagged(line, 'd') || tagalone(line, 'd')) {
            // A bare "d" adds an empty description line, which shows as a blank line; a wholly
            // blank line without the tag is dropped further down.
            rc = descline(pkg, line.size() > 2 ? line.substr(2) : std::string());
        } else if (tagged(line, 'e') || tagalone(line, 'e')) {
            return 0;
        } else if (!line.empty() && line[0] == '*') {
            continue;
        } else if (!pkg::trimmed(line).empty()) {
            // These tags count just in a tracking file. In a description from a site the same
            // lines are plain text, so a site cannot set the recorded origin, name, date or
            // number.
            if (tracking && (tagged(line, 'S') || tagged(line, 'N') || tagged(line, 'D'))) {
                const std::string text = line.substr(2);
                if (!pool_take(pkg, text.size()))
                    return toolong();
                if (line[0] == 'S')
                    pkg.site = text;
                else if (line[0] == 'N')
                    pkg.name = text;
                else
                    pkg.date = text.substr(0, 11);
            } else if (tracking && tagged(line, 'U')) {
                const std::string t = pkg::trimmed(line.substr(2));
                char* end = nullptr;
                const long v = std::strtol(t.c_str(), &end, 10);
                // The whole text must be a number from 0 to 99999999, which fits an int; anything
                // else, such as "12x" or an empty value, becomes -1. A value too large for strtol
                // comes back as LONG_MAX and fails the range test too.
                pkg.unique = (!t.empty() && *end == '\0' && v >= 0 && v < 100000000) ? static_cast<int>(v) : -1;
            } else {
                // Untagged text joins the description. In a tracking file this also takes in "g"
                // and "h" lines, which have no meaning there.
                rc = descline(pkg, line);
            }
        }
        if (rc)
            return rc;
    }
}

int net_loadpkg(net_pkg& pkg, const char* site, const char* name)
{
    // net_readpkg does not clear the record in site mode, so the parts it adds to are emptied
    // here. Version 1 stands unless a "v" line changes it.
    pkg.files.clear();
    pkg.description.clear();
    pkg.pool = 0;
    pkg.version = 1;
    char location[PATH_BUFSIZE];
    // Site and name are joined and then split again, so directories given within the name end up
    // in pkg.site. File names in the description are then relative to where the description lies.
    path_join(location, sizeof location, site, name);
    char dir[PATH_BUFSIZE], file[PATH_BUFSIZE];
    path_split(location, dir, file);
    pkg.site = dir;
    pkg.name = file;
    plat_tm now{};
    plat_localtime(now);
    char date[16] = {};
    nfmt_datetext(date, now.month, now.day, now.year);
    pkg.date = date;
    char temp[PATH_BUFSIZE];
    tmp_newname(temp, sizeof temp);
    int rc = fio_download(location, temp, FIO_QUIET);
    if (rc == 0) {
        net_stream s;
        if (net_stream_open(s, temp, NS_READ, true) != 0) {
            rc = 603;
        } else {
            rc = net_readpkg(pkg, s, false);
            // The stream is closed before the temporary file is erased, since Windows may refuse
            // to delete a file that is still open.
            net_stream_close(s);
            if (rc == -1)
                rc = 0;
            // The climb check waits until the whole description has been read and measures against
            // the pkg.site set above. A single file name that climbs out fails the package.
            if (rc == 0)
                rc = net_checkclimb(pkg);
        }
    }
    fio_erase(temp);
    // This line follows whatever message the failing step printed and adds which package and site
    // were meant.
    if (rc) {
        out_classguard keep;
        out_textin(OUT_TEXT, "could not load ");
        out_hilite(2, name);
        out_text(" from ");
        out_hilite(2, site);
        out_nl();
    }
    return rc;
}

int net_showsite(const net_toc& toc)
{
    // Declared first so that it outlives all the output below, early returns included;
    // descriptions from the site may contain links of their own.
    pkg::outside_links asking;
    const int fmt = markup(toc.version);
    reset_markup(fmt);
    out_sepline(fmt);
    out_text(net_state.site);
    out_nl();
    if (!toc.description.empty()) {
        out_hilite(fmt, toc.description[0]);
        out_nl();
    } else {
        out_text("(no title)\n");
    }
    // The output calls hand back a nonzero code when the listing should stop, and it is passed up
    // at once.
    if (int rc = out_sepline(fmt))
        return rc;
    if (toc.description.size() > 1) {
        out_nl();
        for (std::size_t i = 1; i < toc.description.size(); ++i) {
            out_qtx(toc.description[i]);
            if (int rc = out_nl())
                return rc;
        }
    }
    // The entry kind is used directly as an index, so the three NET_TOC_ values must stay within 0
    // to 2; a further kind needs a larger array as well as a row in groups.
    bool any[3] = {false, false, false};
    for (const net_tocentry& e : toc.entries)
        any[e.kind] = true;
    if (!any[0] && !any[1] && !any[2]) {
        out_nl();
        out_text("This site provides additions and other materials for use with Zanto but\n");
        out_text("provides no table of contents.  No doubt you have a memo from somebody\n");
        out_text("telling you what you can -");
        out_hilite(fmt, "net install");
        out_text("- and -");
        out_hilite(fmt, "net get");
        out_text("-.\n");
        out_reset();
        // The markup has just been reset, so the closing line is drawn in format 2 whatever the
        // site's version.
        return out_sepline(2);
    }
    struct group {
        int kind;
        const char* lead;
        const char* words;
        const char* tail;
        const char* verb;
    };
    static constexpr group groups[] = {
        {NET_TOC_LINK, "PLACES you could -", "net link", "- to:\n", "link "},
        {NET_TOC_DIR, "DIRECTORIES you could -", "net cd", "- to:\n", "cd "},
        {NET_TOC_PKG, "PACKAGES you could -", "net describe", "-:\n", "describe "},
    };
    // Entries are gathered by kind in the order of this table, and within a kind they keep the
    // order of the file. The poll before each entry lets Break stop a long list.
    for (const group& g : groups) {
        if (!any[g.kind])
            continue;
        out_nl();
        out_text(g.lead);
        out_hilite(fmt, g.words);
        out_text(g.tail);
        for (const net_tocentry& e : toc.entries) {
            if (e.kind != g.kind)
                continue;
            if (int rc = brk_poll())
                return rc;
            out_spaces(4);
            // A package entry with an empty name or "-" is shown as its description alone, without
            // a link, which lets a site put text lines between its packages.
            const bool nolink = g.kind == NET_TOC_PKG && (e.name.empty() || e.name == "-");
            const std::string shown = g.kind == NET_TOC_PKG ? noext(e.name) : e.name;
            // The command keeps the full name, while the text shown for a package drops ".pkg".
            if (!nolink)
                link(fmt, "net", g.verb + e.name, shown);
            // Descriptions line up after 4 + 18 = 22 characters: "abcd" is followed by 14 blanks.
            // A name of 18 characters or more still gets one blank to part it from its
            // description.
            out_spaces(std::max(1, 18 - static_cast<int>(nolink ? 0 : shown.size())));
            out_qtx(e.description);
            out_nl();
        }
    }
    out_reset();
    return out_sepline(2);
}

// Shows a package briefly, or in full with flag 1. Of the other flags, 2 adds the installation
// date, 4 the hints to install or get files, 8 hides the position number, 16 makes the brief title
// a link to the full display, and 32 adds an uninstall link. 16 matters just in the brief form; 2,
// 4 and 32 just in the full one.
int net_showpkg(const net_pkg& pkg, int flags)
{
    pkg::outside_links asking;
    const int fmt = markup(pkg.version);
    out_nl();
    reset_markup(fmt);
    const std::string shownname = noext(pkg.name);
    const bool viewer = pkg::inviewer();
    auto position = [&] {
        if (pkg.position > 0 && !(flags & 8))
            out_text("[" + std::to_string(pkg.position) + "] ");
    };
    // The first description line serves as the title, which is why the description loop starts at
    // 1 and a single line counts as no description.
    const std::string title = pkg.description.empty() ? std::string() : pkg.description[0];
    if (!(flags & 1)) {
        position();
        out_text("package ");
        out_hilite(fmt, shownname);
        out_text(" from " + pkg.site);
        out_nl();
        if (flags & 16) {
            out_spaces(6);
            // The link names the package by its unique number in brackets, not by its name, as two
            // installed packages may share a name.
            link(fmt, "ado", "describe [*" + std::to_string(pkg.unique) + "]",
                 title.empty() ? std::string("(click here to list files)") : title);
            out_nl();
        } else if (!title.empty()) {
            out_spaces(6);
            out_hilite(fmt, title);
            out_nl();
        }
        return break_rc;
    }
    out_classguard keep(OUT_TEXT);
    out_sepline(fmt);
    position();
    out_text("package " + shownname + " from " + pkg.site);
    out_nl();
    out_sepline(fmt);
    out_nl();
    out_hilite(fmt, "TITLE");
    if (flags & 32) {
        out_spaces(48);
        link(fmt, "adorm", "uninstall [*" + std::to_string(pkg.unique) + "]", "(click here to uninstall)");
    }
    out_nl();
    out_spaces(6);
    out_text(title.empty() ? std::string("(none)") : title);
    out_nl();
    out_nl();
    out_hilite(fmt, "DESCRIPTION/AUTHOR(S)");
    out_nl();
    if (pkg.description.size() <= 1) {
        out_spaces(6);
        out_text("(none)\n");
    }
    for (std::size_t i = 1; i < pkg.description.size(); ++i) {
        out_spaces(6);
        out_qtx(pkg.description[i]);
        if (int rc = out_nl())
            return rc;
    }
    int ninst = 0, nanc = 0;
    for (const net_pkgfile& f : pkg.files)
        (f.kind == 1 ? ninst : nanc)++;
    if (pkg.files.empty()) {
        out_nl();
        out_hilite(fmt, "INSTALLATION AND ANCILLARY FILES");
        out_nl();
        out_spaces(6);
        out_text("(none)\n");
    }
    const int namelen = static_cast<int>(pkg.name.size());
    if (ninst) {
        // The pads make both file headings start their hint in the same column: 18 + 34 and 15 +
        // 37 are both 52 in a Viewer. Elsewhere a longer name moves the hint left; for "abcd.pkg",
        // 8 characters, the pads are 33 and 36 and both hints start after 51. The max stops a long
        // name from making the pad negative, which would drop the hint.
        fileshead(fmt, "INSTALLATION FILES", "install", (flags & 4) ? (viewer ? 34 : std::max(0, 41 - namelen)) : -1,
                  viewer, shownname);
        for (const net_pkgfile& f : pkg.files) {
            if (f.kind != 1)
                continue;
            out_spaces(6);
            char ext[8];
            path_ext(ext, f.local.c_str(), sizeof ext);
            const bool hlp = std::strcmp(ext, ".hlp") == 0;
            // With flag 4 the help file is opened from the site by its URL; without it the link
            // goes to the help topic under its local name.
            if (viewer && hlp && (flags & 4)) {
                char url[PATH_BUFSIZE];
                path_join(url, sizeof url, pkg.site.c_str(), f.site.empty() ? f.local.c_str() : f.site.c_str());
                link(fmt, "rnethelp", std::string("\"") + url + "\"", f.local);
            } else if (viewer && hlp) {
                std::string topic = basepart(f.local);
                // The extension was just found to be ".hlp", so dropping four characters leaves
                // the topic.
                topic.resize(topic.size() - 4);
                helplink(fmt, topic, f.local);
            } else {
                out_text(f.local);
            }
            out_nl();
        }
    }
    if (nanc) {
        fileshead(fmt, "ANCILLARY FILES", "get", (flags & 4) ? (viewer ? 37 : std::max(0, 44 - namelen)) : -1, viewer,
                  shownname);
        for (const net_pkgfile& f : pkg.files) {
            if (f.kind != 0)
                continue;
            out_spaces(6);
            out_text(f.local);
            out_nl();
        }
    }
    if (flags & 2) {
        out_nl();
        out_hilite(fmt, "INSTALLED ON");
        out_nl();
        out_spaces(6);
        out_text(pkg.date);
        out_nl();
    }
    out_reset();
    return out_sepline(2);
}

// Keeps the wanted kinds in their original order; with both flags false the list ends up empty.
// Entries are moved out, and pkg.pool is left as it was, still counting the dropped names.
void net_pkgselect(net_pkg& pkg, bool install, bool ancillary)
{
    std::vector<net_pkgfile> kept;
    for (net_pkgfile& f : pkg.files)
        if ((f.kind == 1 && install) || (f.kind == 0 && ancillary))
            kept.push_back(std::move(f));
    pkg.files = std::move(kept);
}

// Adds ext unless the last part of the name already holds a dot; dots in directories do not count.
// A trailing dot asks for no extension and is itself removed: "abc" becomes "abc.pkg" with ext
// ".pkg", "abc." becomes "abc", and "abc.txt" stays. A name that would reach 499 characters with
// ext is left unchanged, trailing dot included.
void net_addpkgext(std::string& name, const char* ext)
{
    if (name.size() + std::strlen(ext) >= 499)
        return;
    if (!name.empty() && name.back() == '.') {
        name.pop_back();
        return;
    }
    if (basepart(name).find('.') != std::string::npos)
        return;
    name += ext;
}
