// The ado command: lists, describes and uninstalls the packages recorded in
// the tracking file of an ado directory, chosen by position ([n]), unique
// number ([*n]), name [from site], or a word found in the entry (find()).
// The same routines produce the Viewer's ado pages.
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "pkg_common.h"
#include "zanto/platform/break.h"
#include "zanto/net/netstream.h"
#include "zanto/net/packages.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"

using namespace pkg;

namespace {

// Selects one or more tracking-file entries. A number of -1 and an empty string mean "not asked
// for", so 0 is a real number here. The site does not count in given(), because ado_parsespec
// reads a site only after a name.
struct ado_spec {
    int position = -1;
    int unique = -1;
    std::string name;
    std::string site;
    bool given() const { return position >= 0 || unique >= 0 || !name.empty(); }
};

// Accepts plain digits only, so a sign or a blank fails and no parsed number can collide with the
// -1 that ado_spec uses for "unset". The limit of nine digits keeps the value within int:
// 999999999 passes, 1000000000 is refused before atoi sees it. On failure out is left alone.
bool toint(const std::string& t, int& out)
{
    if (t.empty() || t.size() > 9)
        return false;
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    out = std::atoi(t.c_str());
    return true;
}

// Reads the package choice from the front of the arguments and leaves what follows, such as the
// options, unread. "[3]" sets position to 3, "[*12]" sets unique to 12, and anything else is taken
// as a name with an optional "from" site. With nothing to read, the result is a syntax error only
// if required is set.
int ado_parsespec(net_args& a, ado_spec& spec, bool required)
{
    const std::size_t keep = a.pos;
    const std::string w = a.word();
    if (w.empty() || w == ",") {
        // Step back so that a comma is still there for the option parsing that the callers do
        // next.
        a.pos = keep;
        return required ? syntax() : 0;
    }
    if (w == "[") {
        std::string t = a.word();
        bool star = false;
        if (t == "*") {
            star = true;
            t = a.word();
        } else if (!t.empty() && t[0] == '*') {
            // The star may arrive in one word with its number: "*12" becomes "12" here, while a
            // separate "*" was handled above by reading one more word.
            star = true;
            t.erase(0, 1);
        }
        int v = 0;
        if (!toint(t, v) || a.word() != "]")
            return syntax();
        (star ? spec.unique : spec.position) = v;
        return 0;
    }
    std::string name = w;
    net_addpkgext(name, ".pkg");
    if (int rc = net_plainname(name, spec.name))
        return rc;
    // Only peeked at, so that a word other than "from" stays unread.
    if (a.peek() == "from") {
        a.word();
        if (int rc = net_checkname(a.word(), spec.site))
            return rc;
    }
    return 0;
}

// The text must already be in lower case, since only the entry's side is lowered here; ado_list
// does this for find().
bool findtext(const net_pkg& p, const std::string& text)
{
    auto has = [&](const std::string& s) { return lower(s).find(text) != std::string::npos; };
    if (has(p.site) || has(p.name) || has(p.date))
        return true;
    for (const net_pkgfile& f : p.files)
        if (has(f.local))
            return true;
    for (const std::string& d : p.description)
        if (has(d))
            return true;
    return false;
}

// All criteria that were given must hold together, and those left unset pass. An empty spec with
// an empty find therefore matches every entry.
bool matches(const net_pkg& p, const ado_spec& spec, const std::string& find)
{
    if (spec.position >= 0 && p.position != spec.position)
        return false;
    if (spec.unique >= 0 && p.unique != spec.unique)
        return false;
    if (!spec.name.empty() && !sameicase(spec.name, p.name))
        return false;
    if (!spec.site.empty() && !sameicase(spec.site, p.site))
        return false;
    return find.empty() || findtext(p, find);
}

// The ado directory of the from() option (default PLUS), ending in "/".
std::string adodir_option()
{
    std::string d = unquoted(optstring("from", 2, PATH_BUFSIZE));
    if (d.empty())
        d = "PLUS";
    char out[PATH_BUFSIZE];
    prog_sysdir_expand(d.c_str(), out, sizeof out);
    return out;
}

// Shows the matching entries of an open tracking file: 0, or a code.
int ado_listmatches(const std::string& find, const ado_spec& spec, net_stream& s, int& shown, bool describe)
{
    const bool viewer = inviewer();
    const int flags = viewer ? (describe ? 35 : 18) : (describe ? 3 : 2);
    const int rc = trk_each(s, [&](net_pkg& p) {
        // Returning 0 skips the entry and lets the reading go on.
        if (!matches(p, spec, find))
            return 0;
        ++shown;
        return net_showpkg(p, flags);
    });
    if (rc)
        return rc;
    if (viewer && !describe)
        out_sepline(2);
    return rc;
}

// Finds the single package to uninstall. A choice by number ends at its first match, but a choice
// by name reads on, because a second match (the same name from two sites, say) must be refused
// with 111 instead of removing whichever came first. A tracking file that cannot be opened counts
// as "package not found".
int ado_findpkg(net_pkg& found, const ado_spec& spec, const std::string& dir)
{
    const bool viewer = inviewer();
    const std::string trk = dir + "zanto.trk";
    net_stream s;
    if (net_stream_open(s, trk.c_str(), NS_READ, true) != 0)
        return err_notfound("package");
    int count = 0;
    constexpr int first = -1;  // stops the reading at a match by number
    int rc = trk_each(s, [&](net_pkg& p) {
        if (!matches(p, spec, std::string()))
            return 0;
        if (++count == 1)
            found = std::move(p);
        if (spec.position >= 0 || spec.unique >= 0)
            return first;
        if (count > 1) {
            out_errline("criterion matches more than one package\n");
            return 111;
        }
        return 0;
    });
    net_stream_close(s);
    // The stop value is a success, not an error, and must not reach the caller.
    if (rc == first)
        rc = 0;
    if (rc)
        return rc;
    if (count == 0) {
        if (viewer) {
            out_errline("package not found\n");
            return 111;
        }
        return err_notfound("package");
    }
    return 0;
}

void viewerhead(const char* title)
{
    out_nl();
    out_sepline(2);
    out_hilite(2, title);
    out_nl();
    out_sepline(2);
}

// Kind 2 is the uninstall page: until continued is set it only lists the chosen entry, and the
// removal happens on the second call. Other kinds list or describe. Unknown words give a bare
// RC_SYNTAX, which ado_fromviewer hands to viewerfail.
int ado_dispatchviewer(net_args& a, int kind, bool continued)
{
    const std::size_t keep = a.pos;
    const std::string w = a.word();
    if (kind == 2) {
        if (w == "uninstall")
            return continued ? ado_uninstall(a, true) : ado_list(a, false);
        return RC_SYNTAX;
    }
    if (w.empty() || w == ",") {
        a.pos = keep;
        return ado_list(a, false);
    }
    if (w == "dir")
        return ado_list(a, false);
    if (prs_isabbrev(w.c_str(), "describe", 1))
        return ado_list(a, true);
    return RC_SYNTAX;
}

}  // namespace

int ado_list(net_args& a, bool describe)
{
    const bool viewer = inviewer();
    if (viewer && !describe)
        viewerhead("directory of installed user-written packages");
    ado_spec spec;
    if (int rc = ado_parsespec(a, spec, false))
        return rc;
    net_optscope opts;
    if (int rc = net_optbegin(a, opts))
        return rc;
    char findbuf[128] = {};
    prs_opt_string("find", 1, findbuf, 81);
    const std::string find = lower(findbuf);
    const std::string dir = adodir_option();
    // Checked after find() and from() have both been read, and before the tracking file is opened.
    if (int rc = prs_opt_check())
        return rc;
    if (viewer && !find.empty())
        out_text("all packages containing \"" + find + "\":\n");
    int shown = 0;
    const std::string trk = dir + "zanto.trk";
    net_stream s;
    // A tracking file that cannot be opened is no error: shown stays 0, as for a directory with no
    // matching entry.
    if (net_stream_open(s, trk.c_str(), NS_READ, true) == 0) {
        const int rc = ado_listmatches(find, spec, s, shown, describe);
        net_stream_close(s);
        if (rc)
            return rc;
    }
    // Outside the Viewer an empty result prints nothing; a Viewer page needs some text in its
    // place.
    if (!viewer || shown > 0)
        return 0;
    if (describe) {
        out_sepline(2);
        out_hilite(2, "describe installed package(s)");
        out_nl();
        out_sepline(2);
        out_nl();
        // A choice by number that matches nothing is explained as a page gone stale after an
        // uninstall, whereas a choice by name can be quoted back.
        if (!spec.given())
            out_text("(none)\n");
        else if (spec.name.empty())
            out_text("this page previously contained a description of a package that\nyou recently uninstalled\n");
        else
            out_qtx("the package {hilite:" + spec.name + "} is not or is no longer installed\n");
    } else {
        out_nl();
        out_text("(none)\n");
    }
    out_sepline(2);
    return 0;
}

// Nothing is removed until the choice, the options and the search for exactly one entry have all
// succeeded; each failure returns before trk_remove.
int ado_uninstall(net_args& a, bool viewer)
{
    if (viewer)
        viewerhead("uninstall package");
    ado_spec spec;
    if (int rc = ado_parsespec(a, spec, true))
        return rc;
    net_optscope opts;
    if (int rc = net_optbegin(a, opts))
        return rc;
    const std::string dir = adodir_option();
    if (int rc = prs_opt_check())
        return rc;
    net_pkg pkg;
    if (int rc = ado_findpkg(pkg, spec, dir))
        return rc;
    net_showpkg(pkg, 10);
    if (int rc = trk_remove(dir, pkg))
        return rc;
    out_reset();
    out_nl();
    out_text("(package uninstalled)\n");
    if (viewer)
        out_sepline(2);
    return 0;
}

int cmd_ado(int)
{
    netscope scope;
    net_args a;
    const char* rest = tok_rest();
    a.text = rest ? rest : "";
    const std::size_t start = a.pos;
    const std::string w = a.word();
    int rc;
    if (w.empty() || w == ",") {
        a.pos = start;
        rc = ado_list(a, false);
    } else if (w == "dir") {
        // Tested before the abbreviations of "describe", and only in full.
        rc = ado_list(a, false);
    } else if (prs_isabbrev(w.c_str(), "describe", 1)) {
        rc = ado_list(a, true);
    } else if (w == "uninstall") {
        rc = ado_uninstall(a, false);
    } else {
        rc = inviewer() ? RC_SYNTAX : syntax();
    }
    return rc;
}

// Runs one Viewer request and closes its page. The link back is printed after a failure too, and
// the code is still returned.
int ado_fromviewer(const char* text, bool uninstall, bool continued)
{
    int rc;
    {
        // The inner block ends this scope before the closing output; the parser state is reset on
        // both sides of the request.
        netscope scope;
        prs_spec_reset();
        net_args a;
        a.text = text;
        rc = ado_dispatchviewer(a, uninstall ? 2 : 1, continued);
        prs_spec_reset();
    }
    out_reset();
    if (rc)
        viewerfail(rc);
    out_qtx("({back:click here to return to the previous screen})\n");
    return rc;
}
