// Keyword search: `search` and `lookup` read the index files "zanto1" to
// "zanto15", "site" and "user" (".key", along the ado path), select the
// entries whose keyword, entry or author lines match every keyword (or one,
// with `or`) and whose class passes, and print each as a title line with a
// leader, a second line with its help topic and author, and its text.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/lang/parse.h"
#include "zanto/net/packages.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"
#include "zanto/core/sites.h"
#include "zanto/help/help.h"

namespace {

// The limit applies to the typed keywords and equally to the words taken from one index line.
constexpr int kMaxKeywords = 20;
constexpr std::size_t kFieldMax = 78;
// A line that reaches this width, tabs expanded, ends the search with 611.
constexpr std::size_t kLineTooLong = 384;
constexpr int kTitleColumn = 78;

// In words from an index line, min is the shortest abbreviation accepted. In the typed keywords
// only word and matched take part in the matching.
struct srch_word {
    std::string word;
    std::size_t min = 0;
    bool matched = false;
};

// The fields hold the text of the lines ".e" (entry), ".t" (right-hand title), ".o" (help topic),
// ".a" (author) and ".c" (class), without the two-character mark.
struct srch_entry {
    std::string e, t, o, a, c;
};

enum { SRCH_AUTHOR = 1, SRCH_ENTRY = 2, SRCH_KEYWORD = 3 };

// One request serves a whole search. Keywords, options and the two counters carry over from file
// to file, while the members from path on are set anew by srch_searchfile.
struct srch_request {
    std::vector<srch_word> keywords;
    int mode = SRCH_KEYWORD;
    std::string cls;
    bool any = false, exact = false, detail = true, historical = false, separate = true;
    long matches = 0;
    long entries = 0;
    // The file being read.
    std::string path;
    std::string bytes;
    std::size_t pos = 0;
    long lineno = 0;
    srch_entry entry;
};

// Minimum length of a word: the characters before its last "-" (kept after
// the punctuation is removed), else its whole length.  An empty result
// means the word is dropped.
std::string srch_wordmin(const std::string& word, std::size_t& min)
{
    // A return code such as "r(198)" keeps its brackets, and its minimum is its full length, so on
    // a keyword line it cannot be abbreviated.
    if (word.size() >= 3 && word.compare(0, 2, "r(") == 0 && word.back() == ')') {
        min = word.size();
        return word;
    }
    std::string kept;
    std::size_t lastdash = std::string::npos;
    for (char c : word) {
        // The position is counted in the kept text: "reg-ress" gives "regress" with a minimum of
        // 3. A leading dash gives position 0, which is not used as a minimum.
        if (c == '-')
            lastdash = kept.size();
        if (std::strchr("(){}[]/+'-", c))
            continue;
        kept += c;
    }
    // The test sees the word without punctuation, so "(of)" is dropped as well.
    static const char* const stop[] = {"of", "to", "on", "into", "for", "with"};
    for (const char* s : stop)
        if (kept == s)
            return {};
    min = (lastdash != std::string::npos && lastdash > 0) ? lastdash : kept.size();
    return kept;
}

std::vector<srch_word> srch_parsewords(std::string text, bool user)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        // In typed keywords a dash separates words, so "time-series" gives two. In index text it
        // stays, because srch_wordmin reads the minimum length from it.
        if (user && c == '-')
            c = ' ';
    }
    std::vector<srch_word> out;
    std::size_t i = 0;
    while (i < text.size() && out.size() < static_cast<std::size_t>(kMaxKeywords)) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ')
            ++j;
        if (j > i) {
            srch_word w;
            w.word = srch_wordmin(text.substr(i, j - i), w.min);
            // Dropped words do not use up any of the places for keywords.
            if (!w.word.empty())
                out.push_back(w);
        }
        i = j;
    }
    return out;
}

// The text of an old-help markup string as shown: links show the part after
// their last "!" (or their word), carets are dropped.
std::string srch_stripmarkup(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Doubled marks are tested first, so "@@" shows one "@" and does not open a link.
        if ((c == '@' || c == '^') && i + 1 < s.size() && s[i + 1] == c) {
            out += c;
            ++i;
        } else if (c == '^') {
            continue;
        } else if (c == '@') {
            // "@help regress!regress@" shows "regress". If no closing mark follows, the rest is
            // taken over as it stands, carets included.
            const std::size_t end = s.find('@', i + 1);
            if (end == std::string::npos) {
                out += s.substr(i + 1);
                break;
            }
            const std::string link = s.substr(i + 1, end - i - 1);
            const std::size_t bang = link.rfind('!');
            out += bang == std::string::npos ? link : link.substr(bang + 1);
            i = end;
        } else {
            out += c;
        }
    }
    return out;
}

// Layout must use this width rather than the raw length, since link targets and carets take no
// room on the line.
int srch_width(const std::string& s) { return static_cast<int>(srch_stripmarkup(s).size()); }

std::string trimmed(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    const std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Marks the keywords that match the words of `text`.
void srch_mark(srch_request& r, const std::string& text, bool keywordline)
{
    for (const srch_word& w : srch_parsewords(text, false)) {
        for (srch_word& k : r.keywords) {
            // A match stays set until srch_clearentry, so several lines of one entry can each
            // contribute keywords.
            if (k.matched)
                continue;
            if (r.exact)
                k.matched = k.word == w.word;
            else
                k.matched = prs_isabbrev(k.word.c_str(), w.word.c_str(), static_cast<int>(keywordline ? w.min : 1));
        }
    }
}

bool srch_classpasses(const srch_request& r)
{
    if (r.cls.empty())
        return true;
    // Once a class is asked for, an entry without a class line is left out.
    const std::string& c = r.entry.c;
    if (c.empty())
        return false;
    // These two classes count as one: asking for either finds entries of both.
    if (r.cls == "qj" || r.cls == "krb")
        return c == "qj" || c == "krb";
    return c == r.cls;
}

bool srch_selected(const srch_request& r)
{
    // If all typed words were dropped, the list is empty: all stays true and only the class
    // decides, whereas with the "or" option nothing is selected.
    bool all = true, one = false;
    for (const srch_word& k : r.keywords) {
        all = all && k.matched;
        one = one || k.matched;
    }
    return (r.any ? one : all) && srch_classpasses(r);
}

void srch_clearentry(srch_request& r)
{
    // Both parts must be reset together, otherwise matches from one entry would help to select the
    // next.
    r.entry = srch_entry{};
    for (srch_word& k : r.keywords)
        k.matched = false;
}

// Reads one index line: 0 with the line, -1 at the end of the file, 611
// for a line too long.
int srch_readline(srch_request& r, std::string& line)
{
    line.clear();
    if (r.pos >= r.bytes.size())
        return -1;
    ++r.lineno;
    const char* const data = r.bytes.data();
    const std::size_t size = r.bytes.size();
    while (r.pos < size) {
        // The run of ordinary bytes up to the next line end or tab in one piece.
        std::size_t end = r.pos;
        while (end < size && data[end] != '\r' && data[end] != '\n' && data[end] != '\0' && data[end] != '\t')
            ++end;
        if (end > r.pos) {
            // (at most what makes the line too long is kept)
            const std::size_t room = kLineTooLong + 1 - std::min(line.size(), kLineTooLong);
            line.append(data + r.pos, std::min(end - r.pos, room));
            r.pos = end;
            if (line.size() >= kLineTooLong) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "line %ld too long in ", r.lineno);
                err_print(std::string(buf) + r.path);
                return 611;
            }
            continue;
        }
        const char c = r.bytes[r.pos++];
        // CR LF counts as one line end. A zero byte also ends a line.
        if (c == '\r') {
            if (r.pos < r.bytes.size() && r.bytes[r.pos] == '\n')
                ++r.pos;
            return 0;
        }
        if (c == '\n' || c == '\0')
            return 0;
        if (c == '\t') {
            do
                line += ' ';
            while (line.size() % 8 != 0);
        } else {
            line += c;
        }
        if (line.size() >= kLineTooLong) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "line %ld too long in ", r.lineno);
            err_print(std::string(buf) + r.path);
            return 611;
        }
    }
    // A last line without a line end is returned as a normal line; the next call then gives -1.
    return 0;
}

bool blankline(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Reads to the end of the entry; then clears it.
int srch_skipentry(srch_request& r)
{
    std::string line;
    while (true) {
        const int rc = srch_readline(r, line);
        if (rc > 0)
            return rc;
        // The end of the file ends an entry just as a blank line does, and is no error here.
        if (rc < 0 || blankline(line))
            break;
    }
    srch_clearentry(r);
    return 0;
}

// The leader that right-aligns `text` to end in the title column.
void srch_leader(int col, bool padded, const std::string& text)
{
    // With col 11, not padded, and a text 20 wide, one space leads to column 12 and 23 pairs of ".
    // " reach the target 58. Starting at an even column keeps the dots of successive lines under
    // each other. If the column is already past the target, the text follows without dots.
    std::string s;
    if (!padded) {
        s += ' ';
        ++col;
    }
    if (col % 2 == 1) {
        s += ' ';
        ++col;
    }
    const int target = kTitleColumn - srch_width(text);
    while (col < target) {
        if (col + 2 <= target) {
            s += ". ";
            col += 2;
        } else {
            s += ' ';
            ++col;
        }
    }
    out_text(s);
    out_qtx(text);
}

int srch_printentry(srch_request& r)
{
    // The match counts even if there is no text to print for it.
    ++r.matches;
    if (r.matches == 1)
        out_nl();
    const srch_entry& en = r.entry;
    if (en.e.empty() && en.t.empty())
        return break_rc;
    if (r.separate && r.matches > 1)
        out_nl();
    // The first word is set in a field of eight columns: "[R] regress" puts "[R]" at 0 and
    // "regress" at 8. A first word of eight or more columns is followed by a single space instead.
    std::size_t sp = en.e.find(' ');
    const std::string first = en.e.substr(0, sp);
    const std::string rest = sp == std::string::npos ? std::string() : trimmed(en.e.substr(sp));
    out_qtx(first);
    int col = srch_width(first);
    bool padded = false;
    if (col < 8) {
        out_spaces(8 - col);
        col = 8;
        padded = true;
    }
    if (!rest.empty()) {
        if (!padded) {
            out_text(" ");
            ++col;
        }
        out_qtx(rest);
        col += srch_width(rest);
        padded = false;
    }
    if (!en.t.empty())
        srch_leader(col, padded, en.t);
    return out_nl();
}

int srch_printsecond(srch_request& r)
{
    const srch_entry& en = r.entry;
    if (en.o.empty() && en.a.empty())
        return break_rc;
    out_spaces(8);
    int col = 8;
    if (!en.o.empty()) {
        const std::string h = "(help " + en.o + ")";
        out_qtx(h);
        col += srch_width(h);
    }
    // Without a help topic only the indent has been written, so the leader is told that its space
    // is already there.
    if (!en.a.empty())
        srch_leader(col, en.o.empty(), en.a);
    return out_nl();
}

int srch_printboth(srch_request& r)
{
    srch_printentry(r);
    return srch_printsecond(r);
}

// A note on a repeated or bad line (text class).
void srch_note(const srch_request& r, const std::string& what)
{
    // Such notes go into the normal output, and do not by themselves end the search.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %ld of ", what.c_str(), r.lineno);
    out_text(std::string(buf) + r.path + "\n");
}

std::string srch_field(const std::string& line)
{
    std::string f = trimmed(line.substr(std::min<std::size_t>(2, line.size())));
    if (f.size() > kFieldMax)
        f.resize(kFieldMax);
    return f;
}

std::string srch_faqline(const std::string& line)
{
    if (line.compare(0, 4, "FAQS") != 0)
        return line;
    std::string rest = line.substr(4);
    rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
    // The maker's page of frequently asked questions, under its web site.
    std::string target = site_address(site_id::web);
    // "FAQS stat/x" becomes a browser link to "support/faqs/stat/x" under the site address, with
    // the same address as its visible text after the "!".
    if (!target.empty() && target.back() != '/')
        target += '/';
    target += "support/faqs/" + rest;
    return "@browser:" + target + "!" + target + "@";
}

int srch_printtext(srch_request& r, const std::string& xline)
{
    const std::string first = trimmed(xline.substr(std::min<std::size_t>(2, xline.size())));
    // Text on the ".x" line itself is the first line of the entry's text.
    if (!first.empty())
        if (int rc = out_qtx(srch_faqline(first) + "\n"))
            return rc;
    std::string line;
    while (true) {
        const int rc = srch_readline(r, line);
        if (rc > 0)
            return rc;
        if (rc < 0 || blankline(line))
            return 0;
        std::string shown = line;
        // One leading period is removed and the indent kept. A line holding only "." is therefore
        // shown as an empty line, whereas a truly blank one would end the entry.
        const std::size_t b = shown.find_first_not_of(' ');
        if (b != std::string::npos && shown[b] == '.')
            shown.erase(b, 1);
        if (int brk = out_qtx(srch_faqline(shown) + "\n"))
            return brk;
    }
}

int srch_dispatchline(srch_request& r, const std::string& line)
{
    const std::size_t b = line.find_first_not_of(' ');
    // A blank line closes an entry that had no ".x" line; one with such a line has already been
    // printed or skipped up to its blank line.
    if (b == std::string::npos) {
        if (srch_selected(r))
            srch_printboth(r);
        srch_clearentry(r);
        return break_rc;
    }
    const std::string l = line.substr(b);
    // Setting bit 0x20 turns the letter to lower case, so ".E" works like ".e". A line without a
    // leading period gives 0 and is handled as a bad line.
    const char kind = l.size() >= 2 && l[0] == '.' ? static_cast<char>(l[1] | 0x20) : 0;
    srch_entry& en = r.entry;
    // A repeated line is reported, and the later one replaces the earlier.
    auto store = [&](std::string& field, char letter) {
        if (!field.empty())
            srch_note(r, std::string("extra .") + letter + " line");
        field = srch_field(l);
    };
    switch (kind) {
    case 'e':
        // Each ".e" line read is counted, whether or not its entry is selected.
        ++r.entries;
        store(en.e, 'e');
        // In this mode the whole choice is made here, class included, so a ".c" line has to stand
        // before the ".e" line to be seen.
        if (r.mode == SRCH_ENTRY) {
            srch_mark(r, srch_stripmarkup(en.e), false);
            if (!srch_selected(r))
                return srch_skipentry(r);
        }
        return 0;
    case 't': store(en.t, 't'); return 0;
    case 'o': store(en.o, 'o'); return 0;
    case 'a':
        store(en.a, 'a');
        if (r.mode == SRCH_AUTHOR) {
            srch_mark(r, srch_stripmarkup(en.a), false);
            if (!srch_selected(r))
                return srch_skipentry(r);
        }
        return 0;
    case 'c':
        // Unlike the other fields, a second class line makes the whole entry be skipped.
        if (!en.c.empty()) {
            srch_note(r, "extra .c line");
            return srch_skipentry(r);
        }
        en.c = srch_field(l);
        return 0;
    case 'k':
        // Several ".k" lines add up; in the other two modes they are ignored.
        if (r.mode == SRCH_KEYWORD)
            srch_mark(r, l.substr(2), !r.exact);
        return 0;
    case 'x': {
        // The keyword and class lines must come before ".x", because the entry is chosen and
        // printed at this point.
        if (!srch_selected(r))
            return srch_skipentry(r);
        if (int rc = srch_printboth(r))
            return rc;
        // Both calls read on to the blank line after the entry, so the main loop resumes at the
        // next one.
        int rc = r.detail ? srch_printtext(r, l) : srch_skipentry(r);
        srch_clearentry(r);
        return rc;
    }
    case 'z':
        // An entry marked ".z" is skipped unless historical ones were asked for.
        if (!r.historical)
            return srch_skipentry(r);
        return 0;
    default: srch_note(r, "bad line"); return srch_skipentry(r);
    }
}

int srch_searchfile(srch_request& r)
{
    // The file name arrives in the shared fname_buf, which callers must fill first; the copy is
    // used for opening and for messages.
    r.path = fname_buf;
    help_file f;
    if (int rc = help_open(f, r.path.c_str()))
        return rc;
    r.bytes = std::move(f.bytes);
    r.pos = 0;
    r.lineno = 0;
    srch_clearentry(r);
    out_qtx("{s6hlp}\n");
    int rc = 0;
    std::string line;
    while (rc == 0) {
        if ((rc = brk_poll()) != 0)
            break;
        const int got = srch_readline(r, line);
        if (got > 0) {
            rc = got;
            break;
        }
        if (got < 0) {
            // The last entry ends with the file, even without an empty line.
            if (!r.entry.e.empty() || !r.entry.t.empty())
                rc = srch_dispatchline(r, std::string());
            break;
        }
        rc = srch_dispatchline(r, line);
    }
    r.bytes.clear();
    out_reset();
    return rc ? rc : break_rc;
}

}  // namespace

// The list of sources names the web as (2) only beside a local search; without one it is (1), and
// web is not looked at.
void srch_header(const std::string& keywords, bool local, bool web)
{
    out_nl();
    out_qtx("{title:Keyword search}\n");
    out_nl();
    out_qtx("{p 8 19} Keywords:  {res}" + keywords + "{txt}{p_end}\n");
    if (local) {
        std::string s = "{p 10 19} Search: {res} (1) Official help files, FAQs, Examples, QJs, and KRBs";
        if (web)
            s += "{break}(2) Web resources from Zanto and from other users";
        out_qtx(s + "{txt}{p_end}\n");
        out_nl();
        out_qtx("{title:Search of official help files, FAQs, Examples, QJs, and KRBs}\n");
    } else {
        out_qtx("{p 10 19} Search: {res} (1) Web resources from Zanto and from other users {txt}{p_end}\n");
    }
    out_nl();
}

namespace {

// Searches the standard index files in order; the first failure ends it.
int srch_standardfiles(srch_request& r)
{
    // Numbers 16 and 17 stand for "site" and "user". An index file not on the path is passed over,
    // so a partial set still works.
    for (int i = 1; i <= 17; ++i) {
        const std::string name = i <= 15 ? "zanto" + std::to_string(i) : (i == 16 ? "site" : "user");
        char path[PATH_BUFSIZE];
        if (!prog_adopath_find(name.c_str(), "key", 1, path, sizeof path))
            continue;
        std::snprintf(fname_buf, sizeof fname_buf, "%s", path);
        if (int rc = srch_searchfile(r))
            return rc;
    }
    return 0;
}

}  // namespace

int srch_command()
{
    std::string rest = tok_rest();
    // Keywords end at the first comma, and what follows it is options.
    const std::size_t comma = rest.find(',');
    std::string keywords = trimmed(rest.substr(0, comma));
    if (keywords.size() > 400)
        keywords.resize(400);
    if (keywords.empty())
        return err_msg(RC_SYNTAX);
    srch_request r;
    bool all = false, net = false, local = false, web = false;
    std::string usingfile;
    {
        // The option text still begins with the comma, which the next call takes off before the
        // options are parsed.
        tok_begin(comma == std::string::npos ? "" : rest.c_str() + comma);
        tok_next(tok_delims_std);
        prs_options_fresh();
        if (int rc = prs_options())
            return rc;
        all = prs_opt_onoff("all", 2, 0) != 0;
        net = prs_opt_onoff("net", 1, 0) != 0;
        local = prs_opt_onoff("local", 1, 0) != 0;
        // The "all" option overrides the other two, and "net" overrides "local". With none given,
        // a default of 1 searches only locally, 2 only the web, and another value both.
        if (all) {
            local = web = true;
        } else if (net) {
            local = false;
            web = true;
        } else if (!local) {
            local = settings.searchdefault != 2;
            web = settings.searchdefault != 1;
        }
        // These options are looked up only for a local search, and prs_opt_check comes after all
        // the lookups.
        if (local) {
            if (prs_opt_onoff("author", 1, 0))
                r.mode = SRCH_AUTHOR;
            // With both given, "entry" wins because it is read last. In the same way the class
            // options below replace class() and one another.
            if (prs_opt_onoff("entry", 3, 0))
                r.mode = SRCH_ENTRY;
            r.historical = prs_opt_onoff("historical", 1, 0) != 0;
            r.separate = prs_opt_onoff("separate", 3, 1) != 0;
            r.exact = prs_opt_onoff("exact", 2, 0) != 0;
            r.detail = prs_opt_onoff("detail", 1, 1) != 0;
            r.any = prs_opt_onoff("or", 2, 0) != 0;
            char buf[PATH_BUFSIZE] = {};
            if (prs_opt_string("class", 1, buf, 36))
                r.cls = trimmed(buf);
            if (prs_opt_onoff("qj", 2, 0))
                r.cls = "qj";
            if (prs_opt_onoff("faq", 3, 0))
                r.cls = "faq";
            if (prs_opt_onoff("krb", 3, 0))
                r.cls = "krb";
            if (prs_opt_onoff("manual", 3, 0))
                r.cls = "manual";
            buf[0] = '\0';
            if (prs_opt_string("using", 5, buf, sizeof buf))
                usingfile = trimmed(buf);
        }
        if (int rc = prs_opt_check())
            return rc;
    }
    // Zeros are stored first, so a search that ends early leaves no counts from an earlier
    // command.
    res_r_clear();
    res_r_scalar("matches", 0);
    res_r_scalar("entries", 0);
    out_classguard guard(OUT_TEXT);
    srch_header(keywords, local, web && local);
    r.keywords = srch_parsewords(keywords, true);
    if (local) {
        int rc = 0;
        if (!usingfile.empty()) {
            // A bare name is searched along the ado path. A name with a slash is opened directly,
            // and gets ".key" if it has no extension: "sub/my" becomes "sub/my.key".
            if (usingfile.find('/') == std::string::npos && usingfile.find('\\') == std::string::npos) {
                char path[PATH_BUFSIZE];
                if (!prog_adopath_find(usingfile.c_str(), "key", 1, path, sizeof path)) {
                    err_file(601, (usingfile + ".key").c_str());
                    return 601;
                }
                std::snprintf(fname_buf, sizeof fname_buf, "%s", path);
            } else {
                std::string name = usingfile;
                char ext[13];
                path_ext(ext, name.c_str(), sizeof ext);
                if (!ext[0])
                    name += ".key";
                std::snprintf(fname_buf, sizeof fname_buf, "%s", name.c_str());
            }
            rc = srch_searchfile(r);
            // A missing file gets its message here; other codes are returned without one from this
            // function.
            if (rc == 601)
                err_file(601, fname_buf);
        } else {
            rc = srch_standardfiles(r);
        }
        if (rc)
            return rc;
        out_nl();
    }
    if (web) {
        out_nl();
        out_qtx("{title:Web resources from Zanto and other users}\n");
        out_nl();
        // The web search receives the keywords as typed, not the parsed list. It is not given the
        // request, so the counts stored below come from the index files alone.
        if (int rc = net_websearch(false, keywords, '\0', std::string(), "bds", false, false))
            return rc;
    }
    out_nl();
    out_text("(end of search)\n");
    res_r_scalar("matches", static_cast<double>(r.matches));
    res_r_scalar("entries", static_cast<double>(r.entries));
    return 0;
}

// Runs with the request's defaults: keyword lines, all words needed, abbreviations allowed.
// Returns the number of matches, or a negated code if a file failed; r() is not set here.
long srch_standard(const std::string& keywords)
{
    srch_request r;
    r.keywords = srch_parsewords(keywords, true);
    const int rc = srch_standardfiles(r);
    return rc ? -rc : r.matches;
}

int cmd_lookup(int)
{
    // The code is held back so that the output is reset after a failed search too.
    const int rc = srch_command();
    out_reset();
    return rc;
}
