// The Viewer's link commands and its request dispatcher: a text typed in
// the Viewer's command field or carried by a link becomes a request kind and
// an argument (`view_parselink`), and `view_dispatch` produces the document
// of a kind with the printed output captured into the Viewer: help, a
// keyword search, a file, the net and ado pages of the package network,
// news, remote help and the update pages.
#include <algorithm>
#include <cstring>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/core/interp_state.h"
#include "zanto/net/packages.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"
#include "zanto/textwin/textwin.h"
#include "zanto/net/update.h"
#include "zanto/help/help.h"

namespace {

// Only spaces are stripped, so a tab at either end stays. Text that is empty or all spaces gives
// an empty string.
std::string trimmed(std::string s)
{
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

// `text` is both input and output: it arrives as the typed request and leaves as the argument,
// while the kind is returned. For example "net from x" gives 15 and leaves "from x".
int view_parselink(std::string& text, bool defaultview)
{
    text = trimmed(text);
    // The cut comes before the split, so the word and the argument both stay within 254
    // characters.
    if (text.size() > 254)
        text.resize(254);
    const std::size_t blank = text.find(' ');
    const std::string word = text.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : trimmed(text.substr(blank + 1));
    struct entry {
        const char* word;
        int kind;
    };
    static constexpr entry table[] = {
        {"adorm", 10},   {"back", 11},  {"clearmore", 8}, {"netfrom_d", 4}, {"nfdialog", 4}, {"rnethelp", 18},
        {"zanto", 21},   {"file", 19},  {"view", 19},     {"help", 12},     {"search", 14},  {"news", 20},
        {"dialog", 23},  {"browse", 9}, {"browser", 9},   {"web", 9},       {"net", 15},     {"ado", 16},
        {"update", 17},  {"view_d", 7}, {"vdialog", 7},   {"help_d", 2},    {"cdialog", 2},  {"search_d", 5},
        {"sdialog", 5},  {"net_d", 3},  {"nsdialog", 3},  {"ado_d", 1},     {"asdialog", 1}, {"update_d", 6},
        {"ufdialog", 6},
    };
    // Kinds in the table are all positive, so -1 can mean no match. The comparison is exact and
    // case-sensitive: "Net" or an abbreviation is not found.
    int kind = -1;
    for (const entry& e : table)
        if (word == e.word)
            kind = e.kind;
    if (kind < 0)
        return defaultview ? 19 : 12;  // the whole text is the argument
    switch (kind) {
    case 9:
    case 12:
    case 15:
    case 16:
    case 17:
    case 18:
    case 21: text = rest; return kind;
    case 10:
    case 14:
    case 19:
    case 23:
        // These kinds need an argument. The bare word becomes a help topic instead: "search" alone
        // gives 12 with "search".
        if (rest.empty()) {
            text = word;
            return 12;
        }
        text = rest;
        return kind;
    // The remaining kinds take no argument, and whatever followed the word is dropped: "news abc"
    // gives 20 with empty text.
    default: text.clear(); return kind;
    }
}

// Takes "keywords[, all net]", null counting as empty. Returns 0 when the options are refused; a
// search that reaches the net returns at least 1, and a purely local one returns the result of
// srch_standard, or 0 when that is not positive.
int srch_viewsearch(const char* request)
{
    std::string text = request ? request : "";
    const std::size_t comma = text.find(',');
    std::string keywords = trimmed(text.substr(0, comma));
    if (keywords.size() > 400)
        keywords.resize(400);
    bool all = false, net = false;
    if (comma != std::string::npos) {
        tok_saved saved;
        tok_save(saved);
        // Scanning starts at the comma itself, so the option parser meets it as the first token.
        tok_begin(text.c_str() + comma);
        tok_next(tok_delims_std);
        prs_options_fresh();
        int rc = prs_options();
        if (rc == 0) {
            all = prs_opt_onoff("all", 3, 0) != 0;
            net = prs_opt_onoff("net", 3, 0) != 0;
            rc = prs_opt_check();
        }
        // The caller's tokenizer position is put back before `rc` is tested, so the error return
        // restores it too.
        tok_restore(saved);
        if (rc)
            return 0;
    }
    out_qtx("{hline}\n");
    out_qtx("search for {hi:" + keywords + "}{right:(manual:  {hi:[R] search})}\n");
    out_qtx("{hline}\n\n");
    if (net || all) {
        // Inside this branch the middle argument is false only for `net` alone; `all`, with or
        // without `net`, makes it true.
        srch_header(keywords, !net || all, true);
        if (all) {
            srch_standard(keywords);
            out_nl();
        }
        out_nl();
        out_qtx("{title:Web resources from Zanto and other users}\n");
        out_nl();
        // net_fromviewer takes a string it may rewrite, hence a local one; the rewritten text is
        // not used here.
        std::string request = "search " + keywords;
        const int state = net_fromviewer(request, true);
        out_nl();
        out_text("(end of search)\n");
        return std::max(state, 1);
    }
    srch_header(keywords, true, false);
    const long n = srch_standard(keywords);
    out_nl();
    out_text("(end of search)\n");
    // The long result is capped at 1 << 30 so that the conversion to int cannot overflow.
    return n > 0 ? static_cast<int>(std::min<long>(n, 1 << 30)) : 0;
}

// Takes "name[, asis|qtx|help]" and prints the file into the current output. Returns 0, a return
// code, or the pending Break.
int view_file(const char* argument)
{
    std::string arg = trimmed(argument ? argument : "");
    const std::size_t comma = arg.find(',');
    std::string name = trimmed(arg.substr(0, comma));
    const std::string option = comma == std::string::npos ? std::string() : trimmed(arg.substr(comma + 1));
    auto refuse = [&](int code) {
        out_textin(OUT_TEXT, "request was:\n");
        out_textin(OUT_COMMAND, "view " + arg + "\n\n");
        out_class = OUT_TEXT;  // kept on purpose: the caller's message prints in the text class
        return code;
    };
    int mode = 0;  // 1 plain, 2 markup, 3 help
    if (option == "asis")
        mode = 1;
    else if (option == "qtx")
        mode = 2;
    else if (option == "help")
        mode = 3;
    else if (!option.empty())
        return refuse(err_msg(RC_SYNTAX));
    // The length test keeps a lone quote from counting as a pair. An empty pair of quotes leaves
    // an empty name, which is refused next.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    if (name.empty())
        return refuse(err_msg(RC_SYNTAX));
    if (mode == 0) {
        char ext[13];
        path_ext(ext, name.c_str(), sizeof ext);
        // Only the all-lower and all-upper spellings are recognised; "a.Qtx" is shown as plain
        // text.
        mode = (!std::strcmp(ext, ".qtx") || !std::strcmp(ext, ".QTX"))   ? 2
               : (!std::strcmp(ext, ".hlp") || !std::strcmp(ext, ".HLP")) ? 3
                                                                          : 1;
    }
    const int fd = fio_open(name.c_str(), FIO_QUIET);
    if (fd < 0) {
        // A result of -1 means Break; any other negative result is a negated return code, so -601
        // becomes 601.
        const int code = fd == -1 ? RC_BREAK : -fd;
        // Called for its echo alone, so that the request is printed ahead of the message from
        // err_file.
        refuse(code);
        return err_file(code, name.c_str());
    }
    const bool url = fio_isurl(name.c_str());
    qtx_context* ctx = qtx_current;
    // Links written while a URL's text is shown get the confirm kind. The setting belongs to the
    // shared context, so the old kind must be put back after the loop.
    const int oldkind = url ? qtx_setcmdlinkkind(ctx, QTX_LK_CONFIRM) : 0;
    qtx_write(ctx, "{gr}");
    if (mode == 3)
        qtx_write(ctx, "{s6hlp}\n");
    // One variable serves every qtx_writetext call, carrying the line-end state across the
    // 512-byte reads.
    int lineend = 0;
    qtx_writetext_begin(&lineend);
    char buf[512];
    long n;
    while ((n = fio_read(fd, buf, sizeof buf)) > 0) {
        // Braces would be taken as markup, so plain mode replaces each with the directive that
        // displays it: "a{b" becomes "a{c -(}b".
        if (mode == 1) {
            std::string piece;
            for (long i = 0; i < n; ++i) {
                if (buf[i] == '{')
                    piece += "{c -(}";
                else if (buf[i] == '}')
                    piece += "{c )-}";
                else
                    piece += buf[i];
            }
            qtx_writetext(&lineend, ctx, piece.data(), static_cast<int>(piece.size()));
        } else {
            qtx_writetext(&lineend, ctx, buf, static_cast<int>(n));
        }
        // Break leaves the loop rather than the function, so the file is still closed and the link
        // kind restored.
        if (brk_poll())
            break;
    }
    fio_close(fd);
    if (url)
        qtx_setcmdlinkkind(ctx, oldkind);
    return break_rc;
}

view_reqhooks_t view_reqhooks;

namespace {

// Brackets one document: the interpreter marked busy, the toolbar in its
// busy state, Break allowed around a capture that holds it.  Everything is
// released on every way out (Break, errors, an exception).
class dispatch_scope {
public:
    // The old busy flag is saved before it is set, which lets scopes nest: an inner one leaves the
    // flag and the toolbar busy for the outer one.
    explicit dispatch_scope(view_window* v) : wasbusy_(interp_state.busy), breakable_(true)
    {
        interp_state.busy = true;
        if (view_reqhooks.toolbar)
            view_reqhooks.toolbar(true);
        // view_capturebegin returns nonzero on failure. The width is one less than the window's
        // but at least 40: 80 columns give 79, 30 give 40.
        capturing_ = !view_capturebegin(v, std::max(v->columns - 1, 40));
    }
    ~dispatch_scope()
    {
        // A capture that never began must not be ended.
        if (capturing_)
            view_captureend();
        interp_state.busy = wasbusy_;
        if (view_reqhooks.toolbar && !wasbusy_)
            view_reqhooks.toolbar(false);
    }
    // A copy would run the release steps twice.
    dispatch_scope(const dispatch_scope&) = delete;
    dispatch_scope& operator=(const dispatch_scope&) = delete;
    bool capturing() const { return capturing_; }

private:
    bool wasbusy_;
    brk_allowscope breakable_;  // restored after the body above
    bool capturing_ = false;
};

}  // namespace

// Returns 0 when the capture cannot start or the kind has no case here, such as 9 or 11.
// `rewritten` may be null and is set only for kinds 15 and 20.
int view_dispatch(view_window* v, int kind, const char* argument, bool continued, std::string* rewritten)
{
    v->follow = false;
    v->lastfinished = true;
    dispatch_scope scope(v);
    if (!scope.capturing())
        return 0;
    switch (kind) {
    case 12: return help_show(argument, false) == 0 ? 1 : 0;
    case 14: return srch_viewsearch(argument);
    // The result is ignored: after a failed open the printed message is itself the document.
    case 19: view_file(argument); return 1;
    case 10:
    case 16: ado_fromviewer(argument, kind == 10, continued); return 1;
    case 17: upd_fromviewer(argument); return 1;
    case 18: net_rnethelp(argument); return 1;
    case 15:
    // Kind 20 ignores `argument`, but kind 15 builds a string from it, so there it must not be
    // null.
    case 20: {
        // A net cd or net link rewrites the request to the site it reached.
        std::string text = kind == 20 ? std::string("news") : std::string(argument);
        const int state = net_fromviewer(text, continued);
        if (rewritten)
            *rewritten = text;
        return state;
    }
    default: return 0;
    }
}
