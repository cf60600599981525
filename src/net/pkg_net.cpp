// The net command: the current site and its table of contents, the
// subcommands that move between sites (from, cd, link), the directories that
// installation uses (set, query), the argument checks shared with `ado`, and
// the Viewer's net requests with the history of the sites of its pages.
#include <cstring>
#include <string>

#include "pkg_common.h"
#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/net/http.h"
#include "zanto/net/netstream.h"
#include "zanto/net/packages.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"
#include "zanto/core/sites.h"

// Parses one net command line with the net_args cursor: net_dispatch takes the first word and
// hands what remains to a handler. Handlers that change site first work out a full location and
// then go through net_setsite, which stores a new site and its table of contents together, once
// that table has been fetched and read. Everything remembered between commands lives in net_state,
// where the installation code also finds the site and directories. cmd_net and net_fromviewer are
// the two entries; the second also files the current site in a ring of 20 pages, from which
// net_restorestate can bring it back.
net_state_t net_state;

using namespace pkg;

namespace {

// Each of these ends an unquoted word and, apart from the space, is returned by word() as a token
// of its own. A URL containing "=" or "," therefore has to be quoted to come through in one piece.
const char net_delims[] = " \"'`;,<>()=[]{}|";

// A system-directory word (PLUS, PERSONAL, ...) becomes its directory.
std::string expandword(const std::string& loc)
{
    if (prog_sysdir_field(loc.c_str()) == nullptr)
        return loc;
    char out[PATH_BUFSIZE];
    prog_sysdir_expand(loc.c_str(), out, sizeof out);
    return out;
}

bool isurl(const std::string& s) { return path_isurl(s.c_str()); }

bool startssep(const std::string& s) { return !s.empty() && (s[0] == '/' || s[0] == ':' || s[0] == '\\'); }

// The directory above a site: its last part dropped.
std::string parentof(std::string site)
{
    // Trailing separators go first, or the last part would be empty: "/a/b/" becomes "/a/b" and
    // then "/a/". The size test keeps a lone "/".
    while (site.size() > 1 && (site.back() == '/' || site.back() == '\\'))
        site.pop_back();
    const std::size_t p = site.find_last_of("/\\");
    if (p == std::string::npos)
        return site;
    if (isurl(site) && site.find("://") + 2 == p)
        return site;  // "http://host": nothing above
    return site.substr(0, p + 1);
}

int nothingafter(net_args& a) { return a.atend() ? 0 : syntax(); }

}  // namespace

// ---- The argument cursor ------------------------------------------------------------

std::string net_args::word(bool* quoted)
{
    // An empty result means either the end of the text or an empty pair of quotes; quoted tells
    // the two apart.
    if (quoted)
        *quoted = false;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    if (pos >= text.size())
        return {};
    if (text[pos] == '"') {
        // For `"a b" c` the closing quote is at 4, so the word is `a b` and the cursor goes to 5.
        // Without a closing quote the word takes all the remaining text.
        const std::size_t close = text.find('"', pos + 1);
        const std::size_t end = close == std::string::npos ? text.size() : close;
        std::string w = text.substr(pos + 1, end - pos - 1);
        pos = close == std::string::npos ? text.size() : close + 1;
        if (quoted)
            *quoted = true;
        return w;
    }
    // So `x,replace` is read as `x`, `,` and `replace`, with no blanks needed around the comma.
    if (std::strchr(net_delims, text[pos]) != nullptr)
        return std::string(1, text[pos++]);
    const std::size_t b = pos;
    while (pos < text.size() && std::strchr(net_delims, text[pos]) == nullptr)
        ++pos;
    return text.substr(b, pos - b);
}

std::string net_args::peek()
{
    const std::size_t keep = pos;
    std::string w = word();
    pos = keep;
    return w;
}

bool net_args::atend()
{
    // An empty peek is not enough, because `""` also reads as empty; the text counts as used up
    // only if nothing but spaces follows the cursor.
    return peek().empty() && (pos >= text.size() || text.find_first_not_of(' ', pos) == std::string::npos);
}

bool net_args::atcomma() { return peek() == ","; }

// The min keeps substr from throwing should the cursor lie beyond the text.
std::string net_args::rest() { return trimmed(text.substr(std::min(pos, text.size()))); }

int net_optbegin(net_args& a, net_optscope& scope)
{
    // Done before the early return as well, because callers query their options whether or not a
    // comma was given.
    prs_options_fresh();
    if (a.atend())
        return 0;
    if (!a.atcomma())
        return syntax();
    // The tokenizer is given a pointer into hold, so the caller's scope has to outlive its option
    // queries. The search starts at the cursor, which peeking left in front of the comma.
    scope.hold = a.text.substr(a.text.find(',', a.pos));
    a.pos = a.text.size();
    tok_begin(scope.hold.c_str());
    tok_next(tok_delims_std);
    return prs_options();
}

// ---- Argument checks -----------------------------------------------------------------

int net_checkname(const std::string& text, std::string& out)
{
    // Working on a copy lets text and out be the same string, as in net_setsite. out is written
    // only on success.
    std::string t = text;
    if (!t.empty() && t[0] == '"')
        t.erase(0, 1);
    if (!t.empty() && t.size() <= 498) {
        out = t;
        return 0;
    }
    if (!net_state.innet)
        return syntax();
    std::string shown = "<nothing>";
    // A nonempty name gets here only with more than 498 characters, so both cuts are in range: of
    // 600 characters it shows the first 19 and those from 585 on.
    if (!t.empty())
        shown = t.substr(0, 19) + "..." + t.substr(t.size() - 15);
    out_errline("The file or URL specified, " + shown + ", is invalid\n");
    return RC_SYNTAX;
}

int net_checkabs(const std::string& location)
{
    if (!location.empty() && (location[0] == '/' || location[0] == '\\'))
        return 0;
    out_errline(location + " is not an absolute path or a URL\n");
    return RC_SYNTAX;
}

int net_plainname(const std::string& token, std::string& out)
{
    std::string t = token;
    if (!t.empty() && t[0] == '"')
        t.erase(0, 1);
    // The limit of 79 characters is the one net_splitname applies to the name part of a full
    // location.
    if (t.empty() || t.size() >= 80 || startssep(t))
        return syntax();
    out = t;
    return 0;
}

int net_splitname(const std::string& location, std::string& dir, std::string& name)
{
    char d[PATH_BUFSIZE] = {}, n[PATH_BUFSIZE] = {};
    path_split(location.c_str(), d, n);
    if (std::strlen(n) >= 80) {
        out_errline(location + ": filename too long\n");
        return RC_SYNTAX;
    }
    dir = d;
    name = n;
    return 0;
}

std::string net_adodir()
{
    // Until "set ado" picks a directory, PLUS is expanded anew on each call, so a change to it
    // takes effect at once. The result is also stored, which net_query relies on.
    if (!net_state.adoset) {
        char out[PATH_BUFSIZE];
        prog_sysdir_expand("PLUS", out, sizeof out);
        net_state.adodir = out;
    }
    std::string d = net_state.adodir;
    // Callers append file names directly, so the slash is added here, to the returned copy only.
    // An empty directory stays empty.
    if (!d.empty() && d.back() != '/')
        d += '/';
    return d;
}

// ---- The current site ----------------------------------------------------------------

namespace {

void initsite()
{
    if (!net_state.sitechosen) {
        net_state.site = site_address(site_id::packages);
        net_state.sitechosen = true;
    }
}

void unreachable(const std::string& loc)
{
    out_reset();
    out_hilite(2, loc);
    out_text(" either\n");
    if (isurl(loc)) {
        out_text("  1)  is not a valid URL, or\n");
        out_text("  2)  could not be contacted, or\n");
        out_text("  3)  is not a Zanto download site (has no zanto.toc file).\n");
    } else {
        out_text("  1)  does not exist or\n");
        out_text("  2)  is not a Zanto download directory (has no zanto.toc file).\n");
    }
    // Printed only while a table of contents is loaded; a Viewer cd or from clears loaded
    // beforehand, so there the line is left out.
    if (net_state.loaded) {
        out_nl();
        out_text("current site is still " + net_state.site);
        out_nl();
    }
}

}  // namespace

int net_setsite(const char* location, bool show)
{
    // location may point into net_state.site, which initsite assigns on first use; a caller
    // passing that string must have run initsite already, as net_dispatch and net_linkcmd do.
    initsite();
    std::string loc = location;
    if (!(loc == net_state.site && net_state.loaded)) {
        if (int rc = net_checkname(loc, loc))
            return rc;
        loc = expandword(loc);
        if (!isurl(loc))
            if (int rc = net_checkabs(loc))
                return rc;
        // Tested again after expansion, since a word such as PLUS may turn out to name the site
        // already loaded.
        if (!(net_state.loaded && loc == net_state.site)) {
            const std::string toc = join(loc, "zanto.toc");
            char temp[PATH_BUFSIZE];
            tmp_newname(temp, sizeof temp);
            // A failed download returns before net_state is touched, so the former site and its
            // table stay in use.
            if (int rc = fio_download(toc.c_str(), temp, FIO_QUIET)) {
                fio_erase(temp);
                unreachable(loc);
                return rc;
            }
            net_stream s;
            if (net_stream_open(s, temp, NS_READ, true) != 0) {
                fio_erase(temp);
                return 9610;
            }
            // From here a bad or unavailable table leaves loaded false: the old site name remains,
            // but the next net_setsite downloads again, even for that same site.
            net_state.loaded = false;
            net_toc t;
            const int rc = net_readtoc(t, s);
            net_stream_close(s);
            fio_erase(temp);
            if (rc)
                return rc;
            if (t.unavailable) {
                out_errline(loc + " is temporarily unavailable\n");
                return 696;
            }
            net_state.toc = std::move(t);
            net_state.site = loc;
            net_state.loaded = true;
        }
    }
    return show ? net_showsite(net_state.toc) : 0;
}

namespace {

int net_from(net_args& a)
{
    std::string loc;
    if (int rc = net_checkname(a.word(), loc))
        return rc;
    if (int rc = nothingafter(a))
        return rc;
    return net_setsite(loc.c_str(), true);
}

int net_cd(net_args& a)
{
    initsite();
    std::string d;
    if (int rc = net_checkname(a.word(), d))
        return rc;
    if (int rc = nothingafter(a))
        return rc;
    d = expandword(d);
    // net_checkname has already refused an empty word, so this catches an empty expansion; the
    // tests below read d[0].
    if (d.empty())
        return syntax();
    std::string loc;
    if (isurl(d) || startssep(d)) {
        loc = d;
    } else if (net_state.site.empty()) {
        out_errline("from not yet set\n");
        return RC_SYNTAX;
    } else if (d[0] == '.') {
        // Lets "./" and "../" count as "." and "..". Longer forms such as "../x" end in a syntax
        // error.
        while (d.size() > 1 && (d.back() == '/' || d.back() == ':' || d.back() == '\\'))
            d.pop_back();
        if (d == ".") {
            // Clearing loaded defeats the shortcut in net_setsite, so "cd ." fetches the table of
            // contents afresh.
            net_state.loaded = false;
            loc = net_state.site;
        } else if (d == "..") {
            loc = parentof(net_state.site);
        } else {
            return syntax();
        }
    } else {
        loc = join(net_state.site, d);
    }
    return net_setsite(loc.c_str(), true);
}

int net_linkcmd(net_args& a)
{
    std::string name;
    if (int rc = net_plainname(a.word(), name))
        return rc;
    if (int rc = nothingafter(a))
        return rc;
    initsite();
    // The entries searched below must belong to the current site; this loads them if needed,
    // without showing them.
    if (int rc = net_setsite(net_state.site.c_str(), false))
        return rc;
    for (const net_tocentry& e : net_state.toc.entries) {
        if (e.kind != NET_TOC_LINK || e.name != name)
            continue;
        // loc is a string of its own because net_setsite replaces the table that e belongs to. The
        // first link with a matching name wins.
        const std::string loc =
            (isurl(e.location) || startssep(e.location)) ? e.location : join(net_state.site, e.location);
        return net_setsite(loc.c_str(), true);
    }
    return err_notfound(name.c_str());
}

int net_setdir(net_args& a, bool ado)
{
    // With no argument the default returns: PLUS for ado, the current directory for other.
    if (a.atend()) {
        (ado ? net_state.adodir : net_state.otherdir).clear();
        if (ado)
            net_state.adoset = false;
        return 0;
    }
    std::string d;
    if (int rc = net_checkname(a.word(), d))
        return rc;
    if (int rc = nothingafter(a))
        return rc;
    d = expandword(d);
    // Checked before anything is stored, so a refused directory leaves the earlier setting in
    // place.
    if (int rc = net_dirwritable(d.c_str(), true))
        return rc;
    if (ado) {
        net_state.adodir = d;
        net_state.adoset = true;
    } else {
        net_state.otherdir = d;
    }
    return 0;
}

int net_set(net_args& a)
{
    const std::string w = a.word();
    if (w == "from")
        return net_from(a);
    if (w == "ado")
        return net_setdir(a, true);
    if (w == "other")
        return net_setdir(a, false);
    return syntax();
}

int net_query()
{
    initsite();
    // Called for its side effect of filling net_state.adodir, which is printed below.
    if (!net_state.adoset)
        net_adodir();
    out_text("from    ");
    out_hilite(2, net_state.site);
    out_nl();
    out_text("ado     ");
    out_hilite(2, net_state.adodir);
    out_nl();
    out_text("other   ");
    if (net_state.otherdir.empty()) {
        out_text("(current directory)\n");
    } else {
        out_hilite(2, net_state.otherdir);
        out_nl();
    }
    return 0;
}

}  // namespace

int net_dispatch(net_args& a, bool* news, std::string* viewertext, bool cmdflag)
{
    initsite();
    const std::string w = a.word();
    if (w.empty())
        return net_setsite(net_state.site.c_str(), true);
    const char* word = w.c_str();
    const bool fromviewer = viewertext != nullptr;
    if (w == "cd" || w == "from") {
        // Makes a Viewer request download the table again, even when the site is unchanged.
        if (fromviewer)
            net_state.loaded = false;
        const int rc = w == "cd" ? net_cd(a) : net_from(a);
        // A relative "cd sub" would move again if repeated from the new site, so the request is
        // rewritten to name the site reached.
        if (rc == 0 && fromviewer && w == "cd")
            *viewertext = "from \"" + net_state.site + "\"";
        return rc;
    }
    if (prs_isabbrev(word, "describe", 1))
        return net_describe(a);
    if (w == "krb" || w == "KRB" || w == "qj" || w == "QJ")
        return net_journal(a, w == "krb" || w == "KRB");
    // Without cmdflag, get and install only describe the package and uninstall only lists, so
    // nothing is written or erased.
    if (prs_isabbrev(word, "get", 3))
        return cmdflag ? net_install(a, false) : net_describe(a);
    if (prs_isabbrev(word, "install", 3))
        return cmdflag ? net_install(a, true) : net_describe(a);
    if (w == "uninstall") {
        if (cmdflag)
            return ado_uninstall(a, fromviewer);
        return ado_list(a, false);
    }
    if (w == "link") {
        const int rc = net_linkcmd(a);
        if (rc == 0 && fromviewer)
            *viewertext = "from \"" + net_state.site + "\"";
        return rc;
    }
    if (prs_isabbrev(word, "query", 1))
        return net_query();
    if (w == "set")
        return net_set(a);
    if (w == "clear") {
        http_state.cache_name.clear();
        http_state.cache_addr = 0;
        http_state.cache_uses = 0;
        return 0;
    }
    if (w == "news") {
        if (news)
            *news = true;
        return net_news();
    }
    if (prs_isabbrev(word, "search", 3))
        return net_searchcmd(a);
    return inviewer() ? RC_SYNTAX : syntax();
}

int cmd_net(int)
{
    // The inner block ends netscope before the output is reset.
    int rc;
    {
        netscope scope;
        net_args a;
        const char* rest = tok_rest();
        a.text = rest ? rest : "";
        bool news = false;
        rc = net_dispatch(a, &news, nullptr, true);
    }
    out_reset();
    return rc;
}

int net_fromviewer(std::string& text, bool continued)
{
    netscope scope;
    prs_spec_reset();
    net_args a;
    a.text = text;
    bool news = false;
    const int rc = net_dispatch(a, &news, &text, continued);
    prs_spec_reset();
    out_reset();
    if (rc) {
        viewerfail(rc);
        if (!news)
            out_qtx("({back:click here to return to the previous screen})\n");
    }
    if (net_state.loaded) {
        // The slot changes only when the site does, so several pages of one site share it. After
        // slot 19 comes (19 + 1) % 20 = 0, overwriting the oldest.
        int& i = net_state.histindex;
        if (i < 0)
            i = 0;
        else if (net_state.history[i] != net_state.site)
            i = (i + 1) % 20;
        net_state.history[i] = net_state.site.substr(0, 498);
    }
    // Slot 0 is reported as 2, and net_restorestate subtracts the 2 again; an index still at -1
    // gives 1, which it ignores.
    return net_state.histindex + 2;
}

void net_restorestate(int n)
{
    if (n <= 1 || n - 2 == net_state.histindex || n - 2 >= 20)
        return;
    net_state.histindex = n - 2;
    const std::string& s = net_state.history[n - 2];
    if (s != net_state.site) {
        net_state.site = s;
        net_state.sitechosen = true;
        // Nothing is downloaded here; the table in memory belongs to another site, so the next
        // net_setsite has to fetch the right one.
        net_state.loaded = false;
    }
}
