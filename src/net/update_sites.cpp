// The update command: its state and subcommands, contacting an update site
// and reading its index "zanto.upd", the date files that tell which updates
// are installed and which are available, the report of `update` and
// `update query` with its recommendation, and `update from`.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pkg_common.h"
#include "update_common.h"
#include "zanto/platform/break.h"
#include "zanto/core/dates.h"
#include "zanto/expr/date_parse.h"
#include "zanto/core/fileio.h"
#include "zanto/expr/mathfn.h"
#include "zanto/net/netstream.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"
#include "zanto/core/sites.h"
#include "zanto/net/update.h"

// Finds an update site, compares its dates with the installed ones and routes the words of the
// update command. Both entry points, for the command line and for the viewer, end in dispatch,
// which calls the report or an installing subcommand. A successful contact stores the site and its
// release directory in upd_state, and the functions for available dates, the comment text and the
// installers build their paths from it. So contact has to succeed before any of them is called.
// Dates travel as short texts and are compared as numbers, with 0 for a missing or unreadable one.
upd_state_t upd_state;

using namespace pkg;

namespace {

constexpr std::size_t LOCATION_MAX = 127;

// tabs as blanks, cut at the first CR or LF, blanks trimmed
std::string cleanline(std::string line)
{
    const std::size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos)
        line.resize(end);
    for (char& c : line)
        if (c == '\t')
            c = ' ';
    return trimmed(line);
}

// The first line (at most 80 bytes) of a file made into a date text;
// "(none)" when the file cannot be opened.
std::string datefile(const std::string& path, bool* found = nullptr)
{
    // The flag separates a file that cannot be opened from one with no date in it: the first gives
    // "(none)" and false, an empty file gives an empty text and true. adodate relies on this.
    if (found)
        *found = false;
    const int fd = fio_open(path.c_str(), FIO_QUIET);
    if (fd < 0)
        return "(none)";
    char buf[81] = {};
    const long n = fio_read(fd, buf, 80);
    fio_close(fd);
    if (found)
        *found = true;
    // A failed read gives a negative count, which is treated as no text at all instead of being
    // turned into a huge length.
    return upd_datetext(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0));
}

bool isurl(const std::string& s) { return path_isurl(s.c_str()); }

}  // namespace

// ---- Date texts -------------------------------------------------------------------------

std::string upd_datetext(const std::string& line, std::size_t* rest)
{
    // Collects up to three words and decides how many of them form the date. "05jan2024 a.ado"
    // uses one word; "5 jan 2024 a.ado" starts with a word of at most two characters and so uses
    // three, giving "5 jan 2024".
    const std::string s = cleanline(line);
    std::string words[3];
    std::size_t ends[3] = {};
    std::size_t p = 0;
    int n = 0;
    while (n < 3) {
        const std::size_t b = s.find_first_not_of(' ', p);
        if (b == std::string::npos)
            break;
        const std::size_t e = std::min(s.find(' ', b), s.size());
        words[n] = s.substr(b, e - b);
        ends[n] = e;
        p = e;
        ++n;
    }
    // The position in the original line after the used words: the cleaned
    // line begins at the line's first non-blank character.
    const std::size_t lead = [&] {
        std::size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        return i;
    }();
    auto setrest = [&](int used) {
        // The offset refers to the caller's line, not to the cleaned one. For "  5 jan 2024 a.ado"
        // the third word ends at 10 in the cleaned text and two blanks were cut, so rest becomes
        // 12, the blank before the file name.
        if (rest)
            *rest = used > 0 ? lead + ends[used - 1] : lead;
    };
    // Nothing usable as a date: the text is empty and rest points at the first word, so no part of
    // the line is taken as used.
    if (n == 0 || words[0].size() >= 20) {
        setrest(0);
        return {};
    }
    std::string text = words[0];
    int used = 1;
    // The limits keep the text within 19 characters: one word has at most 19, two have 18 plus a
    // blank, three have 17 plus two blanks. A word that would exceed this stays outside the date.
    if (words[0].size() <= 2 && n >= 2 && words[0].size() + words[1].size() <= 18) {
        text += " " + words[1];
        used = 2;
        if (n >= 3 && words[0].size() + words[1].size() + words[2].size() <= 17) {
            text += " " + words[2];
            used = 3;
        }
    }
    setrest(used);
    return text;
}

double upd_datevalue(const std::string& text)
{
    if (text.empty())
        return 0;
    // Read in the order day, month, year. A missing value is turned into 0, so callers can compare
    // results directly without testing for it.
    const double d = date_parse(text.c_str(), "dmy", MATH_MISSING);
    return math_ismissing(d) ? 0 : d;
}

namespace upd {

std::string sysdir(const char* word)
{
    char out[PATH_BUFSIZE];
    prog_sysdir_expand(word, out, sizeof out);
    return out;
}

// Falls back to the built-in address while no contact has succeeded in this session.
std::string site() { return upd_state.site.empty() ? site_address(site_id::updates) : upd_state.site; }

std::string progdir() { return sysdir("ZANTO"); }

std::string adodate()
{
    // The base folder is consulted only when the file in the updates folder cannot be opened. A
    // file that opens but holds junk is not passed over: its text is returned and the caller sees
    // a date value of 0.
    bool found = false;
    std::string t = datefile(join(upd::sysdir("UPDATES"), "update"), &found);
    if (!found)
        t = datefile(join(upd::sysdir("BASE"), "update"));
    return t;
}

// Meaningful only after contact has set the release directory; the same holds for exeavail.
std::string adoavail() { return datefile(join(join(upd_state.updir, "ado"), "update")); }

std::string exeavail(const std::string& cls) { return datefile(join(join(upd_state.updir, cls), "update")); }

int fetchchecked(const std::string& source, const std::string& local, int flags)
{
    // The fetch is told to leave the checksum alone, because the check is made by the separate
    // call below. With no verify function installed, the copy is accepted as fetched.
    if (int rc = fio_fetch(source.c_str(), local.c_str(), flags | FIO_NOCHECKSUM))
        return rc;
    if (fio_state.verify == nullptr)
        return 0;
    if (const int rc = fio_state.verify(local.c_str(), source.c_str())) {
        out_errline(source + " not copied\n");
        // A copy that failed the check is removed, so a caller that goes on regardless finds no
        // file to use.
        fio_erase(local.c_str());
        return rc;
    }
    return 0;
}

// ---- Locations ----------------------------------------------------------------------

int checkloc(std::string& out, const std::string& location, bool urlok)
{
    // Works on its own copy and assigns out only on success. upd_from passes the same string as
    // input and output, which is sound for this reason, and a refused location leaves out
    // unchanged.
    std::string loc = location;
    if (!loc.empty() && loc[0] == '"')
        loc.erase(0, 1);
    // The words must match exactly, in capitals; "cd" would be taken for a folder of that name.
    // The replacement then passes through the same tests as a typed location.
    if (loc == "CD")
        loc = "/media/cdrom/";
    else if (loc == "DISKETTE")
        loc = "/media/floppy/";
    else if (loc == "ZANTO")
        loc = site_address(site_id::updates);
    if (loc.empty() || loc.size() > LOCATION_MAX)
        return syntax();
    if (isurl(loc)) {
        if (!urlok)
            return syntax();
        out = loc;
        return 0;
    }
    char buf[PATH_BUFSIZE];
    std::snprintf(buf, sizeof buf, "%s", loc.c_str());
    // The limit is applied again to the absolute form, since a short relative name can grow beyond
    // it.
    if (!fname_absolute(buf) || std::strlen(buf) > LOCATION_MAX)
        return syntax();
    out = buf;
    return 0;
}

int fromopt(std::string& out)
{
    bool quoted = false;
    const std::string v = unquoted(optstring("from", 4, PATH_BUFSIZE), &quoted);
    if (v.empty()) {
        out = site();
        return 0;
    }
    // One word: blanks only inside quotes.
    if (!quoted && v.find(' ') != std::string::npos)
        return syntax();
    // URLs are allowed here, so the option takes a web site as well as a local folder.
    return checkloc(out, v, true);
}

// ---- The index -------------------------------------------------------------------------

int readindex(net_stream& s, const std::string& loc, bool web, bool quiet, std::string& dir)
{
    const char* kind = web ? "site\n" : "disk\n";
    char buf[NET_LINEMAX + 1];
    for (;;) {
        // The end of the file leaves the loop and leads to the message that this release is not
        // covered, while a read error rejects the site as a whole. Both give 610 and differ only
        // in the message.
        const int r = net_stream_readline(s, buf, 128);
        if (r == 0)
            break;
        if (r < 0) {
            if (!quiet)
                out_errline(loc + " is not a valid update " + kind);
            return 610;
        }
        const std::string line = cleanline(buf);
        // Applies to web sites alone. With the override set, the line has no blank in it and is
        // skipped below like any other single word, so the search goes on.
        if (web && line == "OFF" && !settings.update_oride) {
            if (!quiet)
                out_errline(loc + " is temporarily unavailable\n");
            return 696;
        }
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        const std::string first = line.substr(0, blank);
        char* end = nullptr;
        const double v = std::strtod(first.c_str(), &end);
        // The entire first word has to be a number equal to the release: "12x" fails because
        // strtod stops at the "x". The first matching line wins and the rest of it is the
        // directory.
        if (end == first.c_str() || *end != '\0' || v != UPD_RELEASE)
            continue;
        dir = trimmed(line.substr(blank + 1));
        if (!dir.empty())
            return 0;
    }
    if (!quiet) {
        char release[16];
        // The release is held as hundredths: 1210 would be shown as "12.1", after the blank that
        // the width of five puts in front is trimmed.
        std::snprintf(release, sizeof release, "%5.1f", UPD_RELEASE / 100.0);
        out_errline(loc + "\ndoes not contain updates for Zanto " + trimmed(release) + "\n");
    }
    return 610;
}

int contact(const std::string& location, bool quiet)
{
    // The site contacted last is not validated again, but its index is
    // read again every time: the site may have changed meanwhile.
    std::string loc = location;
    // Validation is skipped only if the location equals the current site and a contact has
    // succeeded before. The default site, not yet contacted, is still checked.
    if (!(loc == site() && upd_state.contacted))
        if (int rc = checkloc(loc, location, true))
            return rc;
    const bool web = isurl(loc);
    if (!quiet) {
        out_text((web ? "(contacting " : "(examining ") + loc + ")\n");
        out_flush();
    }
    char temp[PATH_BUFSIZE];
    tmp_newname(temp, sizeof temp);
    if (int rc = fio_download(join(loc, "zanto.upd").c_str(), temp, FIO_QUIET)) {
        fio_erase(temp);
        if (!quiet)
            out_errline(web ? loc + " did not respond or is not a valid update site\n"
                            : loc + " is not a valid update disk\n");
        return rc;
    }
    std::string dir;
    {
        net_stream s;
        if (net_stream_open(s, temp, NS_READ, true) != 0) {
            fio_erase(temp);
            return 9610;
        }
        // The stream is closed and the temporary file erased before the code is looked at, so
        // neither outcome leaves them behind.
        const int rc = readindex(s, loc, web, quiet, dir);
        net_stream_close(s);
        fio_erase(temp);
        if (rc)
            return rc;
    }
    std::string updir;
    if (web) {
        // The index may name a complete URL, which is used as it stands, or a directory relative
        // to the site, which is joined to its address.
        updir = isurl(dir) ? dir : join(loc, dir);
        const std::string request = join(updir, "up.cgi") + "?v=" + std::to_string(UPD_RELEASE) + "&r=1";
        char reply[PATH_BUFSIZE];
        tmp_newname(reply, sizeof reply);
        if (int rc = fetchtext(request, reply, quiet))
            return rc;
        char head[2] = {};
        const int fd = fio_open(reply, FIO_QUIET);
        const long n = fd >= 0 ? fio_read(fd, head, 2) : 0;
        if (fd >= 0)
            fio_close(fd);
        // A reply that starts with "++" carries an error, which net_errresponse reads from the
        // file; therefore the file is erased only afterwards. Any other reply, even one shorter
        // than two bytes, lets the contact go on.
        if (n == 2 && head[0] == '+' && head[1] == '+') {
            const int code = net_errresponse(reply);
            fio_erase(reply);
            return code;
        }
        fio_erase(reply);
    } else {
        // A local index has to name a directory below its own location; it cannot send the update
        // on to a web site.
        if (isurl(dir)) {
            if (!quiet)
                out_errline(loc + " is not a valid update disk\n");
            return 610;
        }
        updir = join(loc, dir);
    }
    // Stored only after every test has passed, so a failed contact leaves the previous site and
    // its directory in effect.
    upd_state.updir = updir;
    upd_state.site = loc;
    upd_state.contacted = true;
    return 0;
}

// ---- The report -----------------------------------------------------------------------------

namespace {

// The blanks bring each value to the same column: "    folder:" has 11 characters and gets 15, "
// latest available:" has 21 and gets 5, both 26. A changed label needs a changed count.
void field(const char* label, int blanks, const std::string& value)
{
    out_text(label);
    out_spaces(blanks);
    out_hilite(2, value);
    out_nl();
}

// update.msg or noupdate.msg of the update directory, when there is one.
void comment(bool available)
{
    const std::string url = join(upd_state.updir, available ? "update.msg" : "noupdate.msg");
    char temp[PATH_BUFSIZE];
    tmp_newname(temp, sizeof temp);
    // The comment is optional, so a failure is dropped without a message and the report carries
    // on.
    if (fetchchecked(url, temp, FIO_QUIET) != 0) {
        fio_erase(temp);
        return;
    }
    net_stream s;
    if (net_stream_open(s, temp, NS_READ, true) == 0) {
        out_nl();
        out_text("Comment\n");
        outside_links asking;
        char buf[80];
        int r;
        while ((r = net_stream_readline(s, buf, sizeof buf)) > 0)
            if (out_qtx(std::string("    ") + buf + "\n"))
                break;
        net_stream_close(s);
    }
    fio_erase(temp);
}

}  // namespace

// Prints the dates and, after a query, compares them and recommends a command. With a null a the
// caller has already contacted the site and drawn the heading, as upd_from does; otherwise a query
// makes the contact here, before any available date is read.
int report(bool query, net_args* a)
{
    const bool viewer = inviewer();
    if (viewer && a) {
        out_sepline(2);
        out_hilite(2, query ? "update query" : "update");
        out_nl();
        out_sepline(2);
    }
    if (!viewer)
        res_r_clear();
    bool cls = false;
    if (a) {
        net_optscope scope;
        if (int rc = net_optbegin(*a, scope))
            return rc;
        std::string from;
        if (query)
            if (int rc = fromopt(from))
                return rc;
        cls = prs_opt_onoff("class", 1, 0) != 0;
        if (int rc = prs_opt_check())
            return rc;
        if (query)
            if (int rc = contact(from, false))
                return rc;
    }
    const double instexe = upd_datevalue(UPD_EXEDATE);
    out_nl();
    out_text("Zanto executable\n");
    field("    folder:", 15, progdir());
    if (cls) {
        field("    class:       ", 9, UPD_EXECLASS);
        field("    generic class:", 8, "WIN");
    }
    field("    name of file:", 9, UPD_EXENAME);
    field("    currently installed:  ", 0, UPD_EXEDATE);
    bool exenew = false, adonew = false;
    double avblexe = 0, avblado = 0;
    if (query) {
        const std::string t = exeavail(UPD_EXECLASS);
        avblexe = upd_datevalue(t);
        field("    latest available:", 5, t);
        // Only a strictly later date counts as new. An installed date that is missing counts as 0,
        // so any available date above 0 is then offered.
        exenew = instexe < avblexe;
    }
    out_nl();
    out_text("Ado-file updates\n");
    field("    folder:", 15, sysdir("UPDATES"));
    field("    names of files:", 7, "(various)");
    const std::string inst = adodate();
    const double instado = upd_datevalue(inst);
    field("    currently installed:  ", 0, inst);
    if (query) {
        const std::string t = adoavail();
        avblado = upd_datevalue(t);
        field("    latest available:", 5, t);
        adonew = instado < avblado;
        comment(exenew || adonew);
    }
    if (!viewer) {
        // The results are stored outside the viewer only, and the available dates only after a
        // query; without one they would be the initial zeros.
        res_r_macro("dir_exe", progdir().c_str());
        if (cls) {
            res_r_macro("class_exe", UPD_EXECLASS);
            res_r_macro("genclass_exe", "WIN");
        }
        res_r_macro("name_exe", UPD_EXENAME);
        res_r_scalar("inst_exe", instexe);
        res_r_macro("dir_ado", sysdir("UPDATES").c_str());
        res_r_scalar("inst_ado", instado);
        if (query) {
            res_r_scalar("avbl_exe", avblexe);
            res_r_scalar("avbl_ado", avblado);
        }
    }
    out_nl();
    out_text("Recommendation\n");
    const char* which = exenew && adonew ? "all" : exenew ? "executable" : adonew ? "ado" : nullptr;
    if (!viewer) {
        if (!query) {
            out_text("    Type -");
            out_hilite(2, "update query");
            out_text("- to compare these dates with what is available from\n");
            out_spaces(4);
            out_text(site() + ".\n");
        } else if (which) {
            out_text("    Type -");
            out_hilite(2, "update");
            out_text(" ");
            out_hilite(2, which);
            out_text("-\n");
        } else {
            out_text("    Do nothing; all files up-to-date.\n");
        }
    } else if (!query) {
        out_text("    compare these dates with what is available from\n");
        const std::string maker = site_address(site_id::updates);
        // The current site gets a link of its own only if it differs from the default one, which
        // is offered next; otherwise the same place would be listed twice.
        if (site() != maker) {
            out_spaces(8);
            out_qtx("{update query:" + site() + "}\n");
        }
        out_spaces(8);
        out_qtx("{update from ZANTO:" + maker + "}\n");
        out_spaces(8);
        out_qtx("{ufdialog:other location of your choosing}\n");
        out_spaces(8);
        out_qtx("{update from CD:cdrom drive}\n");
        out_spaces(8);
        out_qtx("{update from DISKETTE:floppy drive}\n");
    } else if (exenew && adonew) {
        out_qtx("    {update all:update ado-files and executable}\n");
        out_text("    but you could\n");
        out_qtx("        {update ado:update just ado-files}\n");
        out_qtx("        {update executable:update just executable}\n");
    } else if (exenew) {
        out_qtx("    {update executable:update executable}\n");
    } else if (adonew) {
        out_qtx("    {update ado:update ado-files}\n");
    } else {
        out_text("    Do nothing; all files up-to-date.\n");
    }
    // After a break the closing line is left out, and the break code becomes the result of the
    // report.
    if (!break_rc)
        out_sepline(2);
    return break_rc;
}

}  // namespace upd

// ---- The command ------------------------------------------------------------------------------

namespace {

int upd_from(net_args& a)
{
    if (inviewer()) {
        out_sepline(2);
        out_hilite(2, "update query");
        out_nl();
        out_sepline(2);
    } else {
        res_r_clear();
    }
    std::string loc;
    if (int rc = net_checkname(a.word(), loc))
        return rc;
    if (int rc = upd::checkloc(loc, loc, true))
        return rc;
    // Nothing may follow the location, so options are refused here before the site is contacted.
    if (!a.atend())
        return syntax();
    if (int rc = upd::contact(loc, false))
        return rc;
    return upd::report(true, nullptr);
}

int dispatch(net_args& a)
{
    out_class = OUT_TEXT;  // kept on purpose: every update report is text
    // The word is only looked at, not taken: for an empty command or a comma the report must still
    // find the options in the text.
    const std::string w = a.peek();
    if (w.empty() || w == ",")
        return upd::report(false, &a);
    a.word();
    if (w == "from")
        return upd_from(a);
    // This is the one word tested as an abbreviation; the installing subcommands below have to be
    // spelled out in full.
    if (prs_isabbrev(w.c_str(), "query", 1))
        return upd::report(true, &a);
    if (w == "executable")
        return upd::executable(a);
    if (w == "ado")
        return upd::ado(a);
    if (w == "all")
        return upd::all(a);
    if (w == "swap")
        return upd::swap(a);
    return syntax();
}

// --more-- is off while an update runs.
class nomore {
public:
    nomore()
    {
        if (qtx_results)
            qtx_setmoreon(qtx_results, false);
    }
    ~nomore()
    {
        // Restores the state from the setting, not from what was in force at construction, so a
        // changed setting takes effect when the update ends.
        if (qtx_results)
            qtx_setmoreon(qtx_results, settings.more != 1);
    }
    // A copy would run the destructor a second time and could switch the pauses on again while the
    // update is still running.
    nomore(const nomore&) = delete;
    nomore& operator=(const nomore&) = delete;
};

}  // namespace

int cmd_update(int)
{
    int rc;
    {
        // The inner block ends these scopes before the output is reset and flushed below; the code
        // is therefore declared outside it.
        nomore off;
        netscope scope;
        net_args a;
        const char* rest = tok_rest();
        a.text = rest ? rest : "";
        rc = dispatch(a);
    }
    out_reset();
    out_flush();
    return rc;
}

void upd_fromviewer(const char* text)
{
    int rc;
    {
        netscope scope;
        // The parser's state is reset on both sides of the call, so that leftovers from before do
        // not reach this update and its own do not reach later parsing.
        prs_spec_reset();
        net_args a;
        a.text = text ? text : "";
        rc = dispatch(a);
        prs_spec_reset();
    }
    // There is no return value to carry the code, so a failure is shown as text, such as
    // "r(601);". The link back follows in either case.
    if (rc) {
        out_nl();
        out_text("r(" + std::to_string(rc) + ");\n");
        out_sepline(2);
    }
    out_qtx("({back:click here to return to the previous screen})\n");
}
