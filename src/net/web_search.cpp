// The web part of the package network: `net search` over the maker's index
// of user-written additions (also the web part of `search`), the maker's
// news (`news`, `net news`), a help file shown straight from a site (the
// Viewer's remote-help request), and the journal and bulletin archives
// (`net qj`, `net krb`).
//
// Everything shown here comes from outside: its command links ask before
// they run, and the search keywords are percent-encoded so that a keyword
// cannot change the request.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pkg_common.h"
#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/lang/macros.h"
#include "zanto/net/netstream.h"
#include "zanto/net/packages.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/core/sites.h"

using namespace pkg;

namespace {

// Fetches pages from sites into temporary files and renders them as markup for the search, the
// news and remote help, while the archive command turns an issue number into a site directory and
// hands over to the package code. For a search, options become a short scope code, keywords are
// checked and encoded, and the first bytes of the reply decide between no matches, a server error
// and a result. The readers share one line loop that stops on Break. The command link guard has to
// be alive while results, news or help are rendered, so it sits in the block around that loop or
// in the caller.
constexpr int KEYWORDS_MAX = 200;

// Leaves letters, digits and the four marks - . _ ~ as they are and writes any other byte as % and
// two hex digits. For '/', byte 0x2F, the high half gives '2' and the low half 'F', so the result
// is "%2F".
std::string percentencoded(const std::string& word)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : word) {
        // Goes through unsigned char because a negative char would be undefined for isalnum and
        // would give a negative index into hex.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Strips every trailing slash, so "a/b//" becomes "a/b" and a path appended with its own slash
// gets just one.
std::string withoutslash(std::string s)
{
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

// The lines of a stream rendered as markup, each with a newline; lines
// longer than keep - 1 characters are dropped when drop is set, else shown
// cut.  Stops on Break.
int showlines(net_stream& s, int keep, bool drop)
{
    std::string buf(static_cast<std::size_t>(keep), '\0');
    for (;;) {
        const int r = net_stream_readline(s, buf.data(), keep);
        if (r <= 0)
            break;
        // A result of 2 marks a line that did not fit the buffer; rendering its cut form could
        // leave a directive without its closing brace.
        if (r == 2 && drop)
            continue;
        if (out_qtx(std::string(buf.c_str()) + "\n"))
            break;
    }
    return break_rc;
}

}  // namespace

// ---- Keywords and the server's error reply --------------------------------------------

int net_keywords(std::string& out, const std::string& text, char delim)
{
    const std::string part = text.substr(0, text.find(delim));
    std::string joined, encoded;
    std::size_t p = 0;
    while (true) {
        const std::size_t b = part.find_first_not_of(' ', p);
        if (b == std::string::npos)
            break;
        // The last word has no space after it, so find gives npos and the minimum turns that into
        // the end of the text.
        const std::size_t e = std::min(part.find(' ', b), part.size());
        const std::string w = part.substr(b, e - b);
        p = e;
        // Only a word that is exactly one of these marks is refused; within a longer word they
        // pass and are encoded.
        if (w == "&" || w == "+") {
            out_errline("keywords may not contain characters + or &\n");
            return RC_SYNTAX;
        }
        if (!joined.empty()) {
            joined += '+';
            encoded += '+';
        }
        joined += w;
        encoded += percentencoded(w);
    }
    if (joined.empty()) {
        out_errline("keywords required\n");
        return RC_SYNTAX;
    }
    // The limit is measured on the joined words before encoding, so a character that grows to
    // three in the request still counts as one.
    if (joined.size() >= KEYWORDS_MAX) {
        out_errline("keywords may not exceed " + std::to_string(KEYWORDS_MAX) + " characters\n");
        return RC_SYNTAX;
    }
    out = encoded;
    return 0;
}

// Turns a reply saved in path into a return code. The first line is read for its number and not
// shown; the lines after it are rendered as error output. "++ 601" gives 601, while a line without
// a usable number gives RC_SYNTAX.
int net_errresponse(const char* path)
{
    net_stream s;
    if (net_stream_open(s, path, NS_READ, true) != 0)
        return 9610;
    char line[1024];
    int rc = RC_SYNTAX;
    if (net_stream_readline(s, line, sizeof line) > 0) {
        const char* p = line;
        if (p[0] == '+' && p[1] == '+')
            p += 2;
        while (*p == ' ' || *p == '\t')
            ++p;
        const char* digits = p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        // The number has to be a whole word of at most eight digits, which keeps atoi within
        // range; "601x" is not taken as 601.
        if (p != digits && (*p == '\0' || *p == ' ' || *p == '\t') && p - digits < 9)
            rc = std::atoi(digits);
        // A code of 0 would tell the caller that the search had succeeded, so it is replaced.
        if (rc == 0)
            rc = RC_SYNTAX;
    }
    {
        out_classguard keep;
        out_applyclass(OUT_ERROR);
        showlines(s, 1024, false);
    }
    net_stream_close(s);
    return rc;
}

// ---- net search -------------------------------------------------------------------------

int net_websearch(bool window, const std::string& keywords, char delim, const std::string& site,
                  const std::string& scope, bool orflag, bool errnone)
{
    const std::string engine = site.empty() ? site_address(site_id::search) : site;
    out_reset();
    out_class = OUT_TEXT;  // kept on purpose: the whole report, helpers included, is text
    if (window) {
        out_sepline(2);
        out_text(engine);
        out_nl();
        out_hilite(2, "Search web for user-written additions to Zanto");
        out_nl();
        out_sepline(2);
        out_nl();
    }
    std::string k;
    if (int rc = net_keywords(k, keywords, delim))
        return rc;
    const std::string url =
        withoutslash(engine) + "/riduzi.cgi?r=2&s=" + scope + "&o=w&j=" + (orflag ? "o" : "a") + "&k=" + k;
    out_text("(contacting " + engine + ")\n");
    // Flushed here so that the message can appear before the download starts, which may take a
    // while.
    out_flush();
    char temp[PATH_BUFSIZE];
    tmp_newname(temp, sizeof temp);
    if (int rc = fetchtext(url, temp, false))
        return rc;
    char first[512];
    long n = 0;
    {
        // The file is opened once just to sample its start and closed again, since both the error
        // path and the result path open it anew as a stream.
        const int fd = fio_open(temp, FIO_QUIET);
        if (fd < 0) {
            fio_erase(temp);
            return 9610;
        }
        n = fio_read(fd, first, sizeof first);
        fio_close(fd);
    }
    if (n <= 0) {
        fio_erase(temp);
        out_text("no matches\n");
        // Finding nothing counts as success unless the caller asked for errnone, which turns it
        // into code 111.
        return errnone ? 111 : 0;
    }
    // Two plus signs at the start mark an error reply rather than a result; the length test keeps
    // a one-byte reply from being compared against an unset byte.
    if (n >= 2 && first[0] == '+' && first[1] == '+') {
        const int rc = net_errresponse(temp);
        fio_erase(temp);
        return rc;
    }
    out_nl();
    out_reset();
    out_qtx("{s6hlp}\n");
    net_stream s;
    if (net_stream_open(s, temp, NS_READ, true) != 0) {
        fio_erase(temp);
        return 9610;
    }
    {
        outside_links asking;
        showlines(s, 1024, false);
    }
    net_stream_close(s);
    fio_erase(temp);
    return break_rc;
}

// Splits the command at its first comma into keywords and options, checks the options against each
// other and passes the search on. Every conflict is reported before anything is contacted.
int net_searchcmd(net_args& a)
{
    const std::size_t comma = a.text.find(',', a.pos);
    const std::string keywords = a.text.substr(a.pos, comma == std::string::npos ? std::string::npos : comma - a.pos);
    // Leaves the position on the comma, or at the end if there is none, for net_optbegin to go on
    // from.
    a.pos = comma == std::string::npos ? a.text.size() : comma;
    net_optscope scope;
    if (int rc = net_optbegin(a, scope))
        return rc;
    const bool errnone = prs_opt_onoff("errnone", 7, 0) != 0;
    const bool everywhere = prs_opt_onoff("everywhere", 1, 0) != 0;
    const bool filenames = prs_opt_onoff("filenames", 1, 0) != 0;
    const bool orflag = prs_opt_onoff("or", 2, 0) != 0;
    const bool pkgonly = prs_opt_onoff("pkg", 3, 0) != 0;
    const bool toc = prs_opt_onoff("toc", 3, 0) != 0;
    const bool tocpkg = prs_opt_onoff("tocpkg", 6, 0) != 0;
    const bool krb = prs_opt_onoff("krb", 3, 1) != 0;
    const bool qj = prs_opt_onoff("qj", 2, 1) != 0;
    const bool window = prs_opt_onoff("window", 6, 0) != 0;
    const std::string site = optstring("engine", 3, PATH_BUFSIZE);
    if (int rc = prs_opt_check())
        return rc;
    // A space in the engine address would end up in the middle of the request address, so it is
    // refused along with overlong ones.
    if (site.size() > 255 || site.find(' ') != std::string::npos)
        return syntax();
    // Adding the flags as integers counts how many are set, so one test covers all the pairs.
    if (int(tocpkg) + int(toc) + int(pkgonly) > 1) {
        out_errline("options tocpkg, toc, and pkg are mutually exclusive\n");
        return RC_SYNTAX;
    }
    if (everywhere && filenames) {
        out_errline("options everywhere and filenames are mutually exclusive\n");
        return RC_SYNTAX;
    }
    if (filenames && (tocpkg || toc)) {
        out_errline("option filenames may not be combined with tocpkg or toc\n");
        return RC_SYNTAX;
    }
    // Three letters make up the scope. With no options it is "bds"; toc alone gives "tds",
    // filenames alone "ffs", and turning off either krb or qj changes the last letter to 'n'.
    std::string code;
    code += filenames ? 'f' : tocpkg ? 'b' : toc ? 't' : pkgonly ? 'p' : 'b';
    code += everywhere ? 'd' : filenames ? 'f' : 'd';
    code += (krb && qj) ? 's' : 'n';
    return net_websearch(window, keywords, ',', site, code, orflag, errnone);
}

// ---- News ----------------------------------------------------------------------------------

int net_news()
{
    const std::string url = join(site_address(site_id::news), "news.qtx");
    char temp[PATH_BUFSIZE];
    tmp_newname(temp, sizeof temp);
    // The first attempt is quiet because a missing news file, code 601, is a normal answer and not
    // an error.
    int rc = fio_download(url.c_str(), temp, FIO_QUIET);
    if (rc) {
        fio_erase(temp);
        if (inviewer())
            out_sepline(2);
        if (rc == 601) {
            out_text("(no news)\n");
            return 0;
        }
        // For any other failure the download is repeated without the quiet flag, so that the error
        // gets reported; if this second attempt succeeds, the news is shown as usual.
        if ((rc = fio_download(url.c_str(), temp, 0)) != 0) {
            fio_erase(temp);
            return rc;
        }
    }
    net_stream s;
    if (net_stream_open(s, temp, NS_READ, true) != 0)
        return 9610;
    out_reset();
    out_qtx("{s6hlp}\n");
    {
        outside_links asking;
        // The buffer has one byte more than NET_LINEMAX for the ending null, so a line of exactly
        // that length is still shown and a longer one is dropped.
        showlines(s, NET_LINEMAX + 1, true);
    }
    net_stream_close(s);
    fio_erase(temp);
    out_reset();
    if (inviewer())
        out_sepline(2);
    return 0;
}

int cmd_news(int)
{
    // Declared outside the block so that the code outlives the scope object, which ends before the
    // output is reset.
    int rc;
    {
        netscope scope;
        rc = net_news();
    }
    out_reset();
    return rc;
}

// ---- Remote help ---------------------------------------------------------------------------

namespace {

// Downloads address into a new temporary file and opens it: 0 or a code.
int openremote(const std::string& address, net_stream& s)
{
    char temp[PATH_BUFSIZE];
    tmp_newname(temp, sizeof temp);
    if (int rc = fio_download(address.c_str(), temp, 0)) {
        fio_erase(temp);
        return rc;
    }
    return net_stream_open(s, temp, NS_READ, true) != 0 ? 601 : 0;
}

}  // namespace

// Shows the help file named by the next word, following at most one redirect. The caller sets up
// the network scope and the link guard, as net_rnethelp does.
int net_showremotehelp(net_args& a)
{
    out_nlin(OUT_TEXT);
    out_sepline(2);
    out_hilite(2, "display remote .hlp file");
    out_nl();
    out_sepline(2);
    out_nl();
    std::string address;
    if (int rc = net_checkname(a.word(), address))
        return rc;
    net_stream s;
    if (int rc = openremote(address, s))
        return rc;
    char first[1024] = {};
    const int r = net_stream_readline(s, first, sizeof first);
    bool redirected = false;
    // A first line such as ".h foo" in dir/bar.hlp leads to dir/foo.hlp: the name is cut to 36
    // characters, trimmed, given the extension and looked up in the directory of the first file.
    if (r > 0 && std::strncmp(first, ".h ", 3) == 0) {
        std::string name = trimmed(std::string(first + 3).substr(0, 36)) + ".hlp";
        std::string dir, base;
        net_splitname(address, dir, base);
        const std::string target = join(dir, name);
        out_text(address + " redirects to " + target + "\n\n");
        net_stream_close(s);
        address = target;
        if (int rc = openremote(address, s))
            return rc;
        redirected = true;
    }
    out_qtx("{p 0 7}\n");
    out_text("Note:  Some links below may not work because you have not yet chosen to install this package.\n");
    out_nl();
    out_nl();
    out_hilite(2, address);
    out_text(":\n");
    out_reset();
    out_qtx("{s6hlp}\n");
    // The first line was already taken from the stream by the redirect test, so it is shown here
    // by hand. After a redirect the new stream is still unread and the loop below shows all of it.
    if (!redirected && r > 0)
        out_qtx(std::string(first) + "\n");
    if (!break_rc)
        showlines(s, 1024, false);
    net_stream_close(s);
    out_reset();
    if (!break_rc) {
        out_hilite(2, "(remote file ends)");
        out_nl();
        out_sepline(2);
    }
    return break_rc;
}

// Entry for the Viewer's request; a null text is treated as an empty one. The block ends the link
// guard and the network scope before a failure is reported, and the link back is printed after
// success and failure alike.
void net_rnethelp(const char* text)
{
    int rc;
    {
        netscope scope;
        net_args a;
        a.text = text ? text : "";
        outside_links asking;
        rc = net_showremotehelp(a);
    }
    out_reset();
    if (rc)
        viewerfail(rc);
    out_qtx("({back:click here to return to the previous screen})\n");
}

// ---- Journal and bulletin archives ---------------------------------------------------------

namespace {

// Accepts one to nine digits and nothing else, so the largest value, 999999999, fits an int. On
// failure v keeps its old value.
bool integer(const std::string& s, int& v)
{
    if (s.empty() || s.size() > 9)
        return false;
    for (const char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    v = std::atoi(s.c_str());
    return true;
}

}  // namespace

// Points the package network at the directory of one issue and, if a second word follows, shows
// that package from it. The macro, when it isn't blank, takes the place of the built-in archive
// address.
int net_journal(net_args& a, bool bulletin)
{
    const char* macro = mac_find(bulletin ? "S_KRB" : "S_QJ");
    std::string archive = macro ? std::string(macro).substr(0, 431) : std::string();
    if (trimmed(archive).empty())
        archive = site_address(bulletin ? site_id::bulletin : site_id::journal);
    std::string issue = lower(a.word());
    std::string dir;
    if (bulletin) {
        // Accepts "krb12", "krb-12", "-12" and "12" alike; comparing from position 0 also works on
        // a word shorter than the prefix.
        if (issue.compare(0, 3, "krb") == 0) {
            issue.erase(0, 3);
            if (!issue.empty() && issue[0] == '-')
                issue.erase(0, 1);
        } else if (!issue.empty() && issue[0] == '-') {
            issue.erase(0, 1);
        }
        int n = 0;
        if (!integer(issue, n))
            return syntax();
        // Built from the number and not the typed text, so leading zeros vanish: "krb07" leads to
        // krb7.
        dir = join(archive, "krb" + std::to_string(n));
    } else {
        if (issue.compare(0, 2, "qj") == 0)
            issue.erase(0, 2);
        const std::size_t dash = issue.find('-');
        int vol = 0, num = 0;
        // Splits at the first dash: "qj18-4" gives 18 and 4, while "18-4-1" fails because "4-1" is
        // not a number.
        if (dash == std::string::npos || !integer(issue.substr(0, dash), vol) || !integer(issue.substr(dash + 1), num))
            return syntax();
        dir = join(archive, "qj" + std::to_string(vol) + "-" + std::to_string(num));
    }
    if (a.atend())
        return net_setsite(dir.c_str(), true);
    std::string name;
    if (int rc = net_plainname(a.word(), name))
        return rc;
    if (!a.atend())
        return syntax();
    // Package files are named with underscores here, so "ab1.2" becomes "ab1_2". This has to come
    // before the extension is added, or its dot would be changed too.
    for (char& c : name)
        if (c == '.')
            c = '_';
    net_addpkgext(name, ".pkg");
    // The site is set only after the name and the end of the command have been checked, so a
    // mistyped command leaves the current site alone. It must precede the load, which reads
    // net_state.site.
    if (int rc = net_setsite(dir.c_str(), false))
        return rc;
    net_pkg pkg;
    if (int rc = net_loadpkg(pkg, net_state.site.c_str(), name.c_str()))
        return rc;
    return net_showpkg(pkg, 5);
}
