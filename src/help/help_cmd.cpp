// Help files and the help command: a topic becomes a file name, alias files
// and redirecting ".h" files lead to the right file along the ado path, and
// the file is printed as old help markup, its tabs expanded and its
// `INCLUDE help` lines replaced by the files they name.  `help` and `man`
// page through a pager of their own that can page back ("b"); `HELPCHK`
// only asks whether help exists; `_findhlpalias` answers an alias.
#include <algorithm>
#include <cstring>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/command_record.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"
#include "zanto/textwin/textwin.h"
#include "zanto/help/help.h"

namespace {

constexpr std::size_t kTopicSize = 99;  // file names of 99 or more characters have no help
constexpr std::size_t kLineMax = 254;   // a help line is cut after this many characters
constexpr std::size_t kShownMax = 246;  // characters kept after tab expansion
// help_show prints at depth 1 and each include adds one, so INCLUDE lines are followed at depths 1
// to 10. In a file at depth 11 such a line is printed as ordinary text, which ends the recursion
// of a file that includes itself.
constexpr int kIncludeDepth = 10;

bool isblank_or_colon(char c) { return c == ' ' || c == '\t' || c == ':'; }

// The alias file of a name's first character, e.g. "ghelp_alias.maint".
bool alias_file(char first, char* out, std::size_t size)
{
    const std::string base = std::string(1, first) + "help_alias";
    return prog_adopath_find(base.c_str(), "maint", 1, out, size);
}

}  // namespace

// ---- Topic names ---------------------------------------------------------------------

void help_topicname(char* dst, const char* topic, std::size_t size)
{
    // A null topic counts as an empty one and gives an empty name.
    std::string t = topic ? topic : "";
    const std::size_t b = t.find_first_not_of(" \t");
    t = b == std::string::npos ? std::string() : t.substr(b);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.pop_back();
    if (t.size() > kTopicSize - 1)
        t.resize(kTopicSize - 1);
    // A trailing "()" marks a function and becomes the prefix "f_", so "abs()" gives "f_abs". The
    // test comes after the cut above, so an over-long topic has already lost its parentheses.
    bool function = false;
    if (t.size() >= 2 && t.compare(t.size() - 2, 2, "()") == 0) {
        function = true;
        t.resize(t.size() - 2);
    }
    std::string out = function ? "f_" : "";
    for (std::size_t i = 0; i < t.size();) {
        const char c = t[i];
        // A run of blanks and colons gives a single underscore: "svy: tab" becomes "svy_tab".
        // Other punctuation is dropped below, which leaves lower-case ASCII letters, digits and
        // underscores.
        if (isblank_or_colon(c)) {
            while (i < t.size() && isblank_or_colon(t[i]))
                ++i;
            out += '_';
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
            out += c;
        ++i;
    }
    // With no room nothing is written, not even the terminator, because size - 1 would wrap
    // around.
    if (size == 0)
        return;
    const std::size_t n = std::min(out.size(), size - 1);
    std::memcpy(dst, out.data(), n);
    dst[n] = '\0';
}

std::string help_topicname(const std::string& topic)
{
    // Wide enough that an over-long name shows as such to the caller.
    char buf[kTopicSize + 8];
    help_topicname(buf, topic.c_str(), sizeof buf);
    return buf;
}

// ---- Reading help files ----------------------------------------------------------------

int help_open(help_file& f, const char* path)
{
    f = help_file{};
    // A negative descriptor carries the error: -1 stands for a break, and another value is a
    // negated return code, so -601 comes back as 601.
    const int fd = fio_open(path, FIO_QUIET);
    if (fd < 0)
        return fd == -1 ? RC_BREAK : -fd;
    char buf[4096];
    // The whole file is held in memory, so the descriptor can be closed at once and later reading
    // only moves f.pos.
    long n;
    while ((n = fio_read(fd, buf, sizeof buf)) > 0)
        f.bytes.append(buf, static_cast<std::size_t>(n));
    fio_close(fd);
    return 0;
}

// False means that nothing was left to read; a last line without a line end is still returned.
bool help_readline(help_file& f, std::string& line)
{
    line.clear();
    while (f.pos < f.bytes.size()) {
        if (line.size() >= kLineMax)
            return true;  // the rest comes back as the next line
        const char c = f.bytes[f.pos++];
        if (c == '\r' || c == '\n') {
            // For "a", CR, LF, LF, "b" the CR ends the first line, the LF differs from lastend and
            // is skipped, and the second LF finds lastend at 0 and so gives a real empty line.
            if (line.empty() && f.lastend != 0 && f.lastend != c) {
                f.lastend = 0;  // the second half of CR LF or LF CR
                continue;
            }
            f.lastend = c;
            return true;
        }
        f.lastend = 0;
        line += c;
    }
    return !line.empty();
}

// ---- Printing ------------------------------------------------------------------------

int help_printfile(help_file& f, int depth)
{
    f.pos = 0;
    f.lastend = 0;
    std::string raw;
    while (true) {
        if (int rc = brk_poll())
            return rc;
        if (!help_readline(f, raw))
            return 0;
        std::string line;
        for (char c : raw) {
            if (c == '\t') {
                // At least one space is written, so a tab at column 8 moves on to 16, while after
                // "ab" it adds six.
                do
                    line += ' ';
                while (line.size() % 8 != 0);
            } else {
                line += c;
            }
        }
        if (line.size() > kShownMax)
            line.resize(kShownMax);
        static constexpr char kInclude[] = "INCLUDE help ";
        if (depth <= kIncludeDepth && line.compare(0, sizeof kInclude - 1, kInclude) == 0) {
            // There are three outcomes. 0 means the file was printed in place of this line, a
            // negative value is an error from printing and ends this file too, and 601 falls
            // through so that the INCLUDE line itself is shown.
            const int rc = help_include(line.c_str() + sizeof kInclude - 1, depth + 1);
            if (rc == 0)
                continue;
            if (rc < 0)
                return -rc;
        }
        line += '\n';
        if (int rc = out_qtx(line))
            return rc;
    }
}

// The sign of the result matters to help_printfile: 601 says that there was nothing to include,
// while an error met during printing is negated to keep the two apart.
int help_include(const char* text, int depth)
{
    std::string name = text;
    const std::size_t b = name.find_first_not_of(' ');
    name = b == std::string::npos ? std::string() : name.substr(b);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    if (name.empty())
        return 601;
    char ext[13];
    path_ext(ext, name.c_str(), sizeof ext);
    // The extension in ext keeps its dot, hence ext + 1. "notes.hlp" is looked up as "notes" with
    // "hlp", and plain "notes" with "ihlp".
    std::string extension = ext[0] ? ext + 1 : "ihlp";
    if (ext[0])
        name.erase(name.size() - std::strlen(ext));
    char path[PATH_BUFSIZE];
    if (!prog_adopath_find(name.c_str(), extension.c_str(), 1, path, sizeof path))
        return 601;
    help_file f;
    if (help_open(f, path) != 0)
        return 601;
    const int rc = help_printfile(f, depth);
    return rc ? -rc : 0;
}

// ---- Aliases -------------------------------------------------------------------------

bool help_findalias(std::string& target, const char* aliaspath, const char* topic)
{
    help_file f;
    if (help_open(f, aliaspath) != 0)
        return false;
    const std::size_t n = std::strlen(topic);
    std::string line;
    while (help_readline(f, line)) {
        // The separator must follow the topic directly, otherwise "reg" would match the line of
        // "regress". The first match wins. With topic "ge" and line "ge  generate", the text from
        // position 3 is trimmed to "generate".
        if (line.size() > n && line.compare(0, n, topic) == 0 && (line[n] == '\t' || line[n] == ' ')) {
            target = help_topicname(line.substr(n + 1));
            return true;
        }
    }
    return false;
}

// ---- Finding and showing help ------------------------------------------------------------

int help_show(const char* topic_text, bool checkonly)
{
    std::string topic = topic_text ? topic_text : "";
    const std::size_t b = topic.find_first_not_of(' ');
    topic = b == std::string::npos ? std::string() : topic.substr(b);
    bool rcform = false;
    // "r(198)" and "r( 198 )" both look for topic "198", and rcform lets the not-found message
    // restore the brackets. "r()" holds no code, stays as it is and later becomes the function
    // name "f_r".
    if (topic.compare(0, 2, "r(") == 0) {
        std::size_t i = 2;
        while (i < topic.size() && topic[i] == ' ')
            ++i;
        std::string code;
        while (i < topic.size() && topic[i] != ')' && topic[i] != ' ' && code.size() < 11)
            code += topic[i++];
        if (!code.empty()) {
            topic = code;
            rcform = true;
        }
    }
    if (topic.empty())
        topic = "help";

    std::string name;
    char path[PATH_BUFSIZE];
    bool found = false;
    help_file f;
    // Each pass resolves at most one alias and opens one file, and a ".h" file supplies the topic
    // of the next pass. If the fourth file redirects too, help counts as not found, so a ring of
    // redirects ends.
    for (int pass = 0; pass < 4; ++pass) {
        name = help_topicname(topic);
        if (name.size() >= kTopicSize)
            break;
        char alias[PATH_BUFSIZE];
        std::string target;
        // The alias is tried before the path, so it hides a help file of the same name.
        if (!name.empty() && alias_file(name[0], alias, sizeof alias) && help_findalias(target, alias, name.c_str()))
            name = target;
        if (name.empty() || !prog_adopath_find(name.c_str(), "hlp", 1, path, sizeof path))
            break;
        if (help_open(f, path) != 0)
            break;
        if (f.bytes.compare(0, 3, ".h ") != 0) {
            found = true;
            break;
        }
        // The new topic is the rest of the first line, at most 36 characters; the next pass
        // normalizes it and tries its alias.
        std::string next = f.bytes.substr(3, 77);
        next = next.substr(0, next.find_first_of("\r\n"));
        if (next.size() > 36)
            next.resize(36);
        topic = next;
    }
    if (found && checkonly)
        return 0;
    out_classguard guard;
    if (found) {
        out_markupin(OUT_TEXT, "{s6hlp}\n");
        out_nl();
        const int rc = help_printfile(f, 1);
        // help_pagercallback answers this code with a last prompt, from which the reader can still
        // page back. It is not sent when printing stopped early.
        if (rc == 0 && qtx_current)
            qtx_notify(qtx_current, QTX_SINK_MORENOW);
        out_reset();
        if (view_nocapture())
            out_nl();
        return rc;
    }
    // A check prints nothing on failure either; cmd_help turns the -1 into 198.
    if (checkonly)
        return -1;
    // This is the last name tried, after aliases and redirects, so it can differ from what was
    // typed.
    const std::string shown = rcform ? "r(" + name + ")" : name;
    out_markupin(OUT_TEXT, "help for {hilite:" + shown + "} not found\n");
    out_qtx("try {help contents:help contents} or {search " + shown + ":search " + shown + "}\n");
    return -1;
}

// ---- The pager of `help` and `man` -----------------------------------------------------

namespace {

// cmd_help owns this object and frees the store; previous is only borrowed. Lines count from 1, so
// lines is also the number of the newest stored line.
struct help_pager {
    view_spool* store = nullptr;
    qtx_context* previous = nullptr;
    int lines = 0;                          // lines stored so far
    unsigned char empty[QTX_LINEBUF] = {};  // an empty rendered line
};

int help_sinkcopy(void* user, const qtx_line* line, int code)
{
    if (code == QTX_SINK_LINE && line)
        std::memcpy(user, line, std::min<std::size_t>(qtx_line_total(line), QTX_LINEBUF));
    return 0;
}

// Pages back from line n: two empty lines, then from n - 2p on.  Returns the
// first line number to show again.
int help_backpage(help_pager& p, int n)
{
    const int page = qtx_getpagelen(p.previous);
    if (page == 0)
        return n + 1;
    const int first = std::max(1, n - 2 * page);
    for (int i = 0; i < 2; ++i) {
        qtx_clearlinecount(p.previous);
        qtx_emitline(p.previous, reinterpret_cast<const qtx_line*>(p.empty), false);
    }
    return first;
}

void help_replay(help_pager& p, int upto)
{
    int n = help_backpage(p, upto);
    // The replay runs through the line at which the reader turned back, then returns so that new
    // output can follow. Another 'b' counts back from the line just shown, not from upto.
    while (n <= upto) {
        int length = 0;
        const unsigned char* rec = view_spoolline(p.store, n, &length);
        if (!rec)
            return;
        const int key = qtx_emitline(p.previous, reinterpret_cast<const qtx_line*>(rec), false);
        if (key == 'q' || key == 3)
            return;
        if (key == 'b') {
            n = help_backpage(p, n);
            continue;
        }
        ++n;
    }
}

int help_pagercallback(void* user, const qtx_line* line, int code)
{
    auto& p = *static_cast<help_pager*>(user);
    if (code == QTX_SINK_LINE && line) {
        // The line is stored before it is shown, so that a replay started by its own prompt
        // includes it.
        view_spoolappend(p.store, line, static_cast<int>(qtx_line_total(line)));
        ++p.lines;
        if (qtx_emitline(p.previous, line, false) == 'b')
            help_replay(p, p.lines);
        return 0;
    }
    if (code == QTX_SINK_MORENOW) {
        if (qtx_more(p.previous) == 'b')
            help_replay(p, p.lines);
        return 0;
    }
    // These codes do not bring a complete line, so they go straight to the previous context's sink
    // and stay out of the store.
    if (code == QTX_SINK_PARTIAL || code == QTX_SINK_FLUSH) {
        qtx_sink sink = nullptr;
        void* data = nullptr;
        qtx_getcallback(p.previous, &sink, &data);
        if (sink)
            return sink(data, line, code);
    }
    return 0;
}

}  // namespace

int cmd_help(int checkonly)
{
    const char* rest = tok_rest();
    std::string topic = rest ? rest : "";
    if (checkonly) {
        const int rc = help_show(topic.c_str(), true);
        return rc == -1 ? 198 : rc;
    }
    if (!settings.loghelp && interp_state.batch)
        return err_msg(RC_BATCHIGNORED);
    qtx_context* previous = qtx_current;
    help_pager pager;
    qtx_context* mine = nullptr;
    // Without a current context, a store or a new context, mine stays null and help prints through
    // the existing output without paging back.
    if (!settings.loghelp && previous) {
        pager.previous = previous;
        pager.store = view_spoolnew(VIEW_SPOOLBUF);
        mine = pager.store ? qtx_create() : nullptr;
        if (mine) {
            qtx_size size{};
            qtx_getsize(previous, &size);
            qtx_setsize(mine, &size);
            qtx_setcallback(mine, help_sinkcopy, pager.empty);
            qtx_write(mine, "\n");
            qtx_setcallback(mine, help_pagercallback, &pager);
            qtx_current = mine;
        }
    }
    const int rc = help_show(topic.c_str(), false);
    if (mine) {
        // The callback uses the pager and its store, so the context is closed before the store is
        // freed.
        qtx_close(mine);
        qtx_current = previous;
    }
    if (pager.store)
        view_spoolfree(pager.store);
    // For a reader, -1 is no error, since help_show has already printed the not-found text.
    return rc == -1 ? 0 : rc;
}

int cmd__findhlpalias(int)
{
    static constexpr char kDelims[] = " \"'`~:;,<>/?!@|#$%^&*()-+=[]{}";
    const std::string word = tok_next(kDelims);
    // Exactly one word is accepted. It is compared as typed, without help_topicname, so upper and
    // lower case count.
    if (word.empty() || !std::string(tok_next(kDelims)).empty())
        return err_msg(RC_SYNTAX);
    res_r_clear();
    char alias[PATH_BUFSIZE];
    std::string target;
    if (!alias_file(word[0], alias, sizeof alias) || !help_findalias(target, alias, word.c_str()))
        return 111;
    res_r_macro("name", target.c_str());
    return 0;
}
