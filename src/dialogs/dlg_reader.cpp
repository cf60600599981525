// The dialog-file reader: one .dlg file and the .idlg files it includes,
// read line by line through the do-file line reader, run through a state
// machine of exact upper-case keywords into the parse records of a
// `dlg_parse`.  Nothing is built here; dlg_build.cpp turns the records into
// the dialog object.
#include <cstring>
#include <string>

#include "dlg_file.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/lex.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

// The last position read: every POSITION statement or control position replaces it, and it
// is kept from file to file.
std::array<int, 4> g_lastpos{};

// Position words: '-' and '+' belong to the word, '@' ends it.
const char* const kPosDelims = tok_delims_nominus;
// DEFINE values: '@', '-' and '+' belong to the word.
constexpr char kValueDelims[] = " \\\"'`~:;,<>/?!|#$%^&*()=[]{}";

// Takes words from the tokenizer line that dlgf_read started with tok_begin. An empty string means
// the line is used up, which is how the loop over operating systems in st_version ends.
std::string next_word(const char* delims = tok_delims_std) { return tok_next(delims); }

bool rest_empty() { return *tok_peek_nonblank() == '\0'; }

// A further word on a statement that takes no more: r(101).
int nothing_more() { return rest_empty() ? 0 : 101; }

// Closes the whole stack, included files and outer file alike. Clearing the list makes a repeat
// call harmless: after a failed statement dlgf_read calls this, then dlgf_parse does so again.
void close_streams(dlg_parse& p)
{
    for (prog_stream* s : p.streams)
        prog_fclose(s);
    p.streams.clear();
}

// The text a DEFINE gave to the word, or null when it names none.
const char* defined_text(const dlg_parse& p, const std::string& word)
{
    // The defines are members of `defck`, so a word that fails the name check cannot be one and is
    // turned away before the lookup. Callers then keep the word as it was written.
    if (!p.defck || word.empty() || lex_chkname(word.c_str(), false) != 0)
        return nullptr;
    const cls_h m = cls_member(p.defck, word.c_str());
    return m ? cls_getstr(m) : nullptr;
}

// Finds the file along the ado path and pushes it on `streams`; dlgf_read reads from the back, so
// the next line comes from this file. Returns 601 when the search fails, and 603 when opening
// fails without giving a code of its own.
int open_file(dlg_parse& p, const std::string& name, const char* ext)
{
    char path[1024];
    if (!prog_adopath_find(name.c_str(), ext, 1, path, sizeof path))
        return 601;
    int rc = 0;
    prog_stream* s = prog_fopen(path, &rc);
    if (!s)
        return rc ? rc : 603;
    p.streams.push_back(s);
    return 0;
}

// ---- Statements ------------------------------------------------------------------------------

int st_version(dlg_parse& p)
{
    const std::string number = next_word(tok_delims_nominus);
    if (number.empty()) {
        dlg_debug("VERSION statement missing version number");
        return 198;
    }
    auto unsupported = [&] {
        dlg_debug("VERSION " + number + " not supported");
        return 9;
    };
    const std::size_t n = number.size();
    // Accepts one character, or one character, a dot and at most two more. The parts become three
    // digits padded with zeros: "8" gives 800, "8.2" gives 820, "8.15" gives 815. "10" is refused
    // because its second character is no dot.
    if (n > 4 || (n > 1 && number[1] != '.'))
        return unsupported();
    std::string digits(1, number[0]);
    digits += n > 2 ? number[2] : '0';
    digits += n > 3 ? number[3] : '0';
    int v = 0;
    // The digit search also rules out signs and blanks, which an integer test alone may let
    // through. The bounds apply to the padded number: "0.9" becomes 090 and is refused, and so is
    // "8.21" as 821.
    if (lex_isint(digits.c_str()) != 0 || digits.find_first_not_of("0123456789") != std::string::npos ||
        lex_atoi(digits.c_str(), &v) != 0 || v < 100 || v > 820)
        return unsupported();
    // With no system named the dialog is accepted; once some are named, WINDOWS must be among
    // them. An unknown word fails at once, even after WINDOWS.
    bool any = false, windows = false;
    for (std::string w = next_word(); !w.empty(); w = next_word()) {
        if (w != "UNIX" && w != "MACINTOSH" && w != "WINDOWS") {
            const std::string text = "VERSION: " + w + " invalid operating system";
            win_msgbox(0, text.c_str());
            return 198;
        }
        any = true;
        windows = windows || w == "WINDOWS";
    }
    if (any && !windows) {
        win_msgbox(0, "dialog not appropriate for current operating system");
        return 198;
    }
    p.version = v;
    p.state = 2;
    return 0;
}

// The value is settled when the DEFINE is read and stored as text, so a later position or DEFINE
// does not change it. With a last position of 10 20 300 200, `DEFINE w @cx` stores "300". A value
// naming an earlier define takes that define's text, and any other word is stored as it stands.
int st_define(dlg_parse& p)
{
    const std::string name = next_word();
    if (lex_chkname(name.c_str(), false) != 0)
        return 198;
    std::string value = next_word(kValueDelims);
    const auto& last = g_lastpos;
    if (value == "@x")
        value = std::to_string(last[0]);
    else if (value == "@y")
        value = std::to_string(last[1]);
    else if (value == "@cx" || prs_isabbrev(value.c_str(), "@xsize", 3))
        value = std::to_string(last[2]);
    else if (value == "@cy" || prs_isabbrev(value.c_str(), "@ysize", 3))
        value = std::to_string(last[3]);
    else if (const char* t = defined_text(p, value))
        value = t;
    if (const int rc = nothing_more())
        return rc;
    return dlg_setmemberstr(p.defck, name.c_str(), value.c_str());
}

// Only pushes the file: its lines are read next, in the state the parse is in now, and the
// including file goes on with its following line afterwards. The limit counts the outer file too.
int st_include(dlg_parse& p)
{
    if (static_cast<int>(p.streams.size()) >= DLGF_MAXSTREAMS)
        return err_msg(1000);
    const std::string name = next_word();
    // Checked as a name before any search: only <name>.idlg along the ado
    // path can be opened.
    if (lex_chkname(name.c_str(), true) != 0)
        return 198;
    // Tested before opening, so a line with extra words leaves the stack as it was.
    if (const int rc = nothing_more())
        return rc;
    return open_file(p, name, "idlg");
}

int st_position(dlg_parse& p)
{
    if (p.has_pos) {
        dlg_debug("POSITION already defined");
        return 110;
    }
    if (const int rc = dlgf_position(p, p.pos[0], p.pos[1], p.pos[2], p.pos[3]))
        return rc;
    p.has_pos = true;
    return 0;
}

// Each kind of button can be given once; a second one returns 110. The record is filled only after
// the options have passed their check, so a refused statement leaves `buttons` untouched.
int st_button(dlg_parse& p, int which)
{
    if (p.has_button[which])
        return 110;
    const std::string name = next_word();
    if (lex_chkname(name.c_str(), false) != 0)
        return 198;
    if (const int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    char label[101], uaction[151], target[151];
    prs_opt_words("label", 1, label, sizeof label, 1 << 20);
    // HELP reads its action from view() and has no target(). The arrays start uninitialised, so
    // `target` has to be emptied by hand here before the defaults are chosen below.
    if (which == DLGF_HELP) {
        prs_opt_words("view", 4, uaction, sizeof uaction, 1 << 20);
        target[0] = '\0';
    } else {
        prs_opt_words("uaction", 7, uaction, sizeof uaction, 1 << 20);
        prs_opt_words("target", 6, target, sizeof target, 1 << 20);
    }
    if (const int rc = prs_opt_check())
        return rc;
    // All three tables are indexed by the DLGF_ button constant, so their order must follow those
    // constants. An option left out or empty takes the default: a bare OK gets label "OK", action
    // "command" and target "zanto".
    static const char* const label_default[] = {"OK", "Cancel", "Submit", "RESET", "HELP"};
    static const char* const uaction_default[] = {"command", "", "command", "reset", "help contents"};
    static const char* const target_default[] = {"zanto", "", "zanto", "", ""};
    dlgf_button& b = p.buttons[which];
    b.name = name;
    b.label = *label ? label : label_default[which];
    b.uaction = *uaction ? uaction : uaction_default[which];
    b.target = *target ? target : target_default[which];
    p.has_button[which] = true;
    return 0;
}

// Starts a page in `openpage` and waits for BEGIN in state 9. The page joins `dialogs` only at its
// END, so the limit counts finished pages; as only one can be open, the total cannot pass it.
int st_dialog(dlg_parse& p)
{
    if (static_cast<int>(p.dialogs.size()) >= DLGF_MAXDIALOGS)
        return 1001;
    const std::string name = next_word();
    if (lex_chkname(name.c_str(), false) != 0)
        return 198;
    if (const int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    char title[101], tabtitle[101];
    prs_opt_words("title", 2, title, sizeof title, 1 << 20);
    // label() is asked for only when title() is absent or empty.
    if (!*title)
        prs_opt_words("label", 1, title, sizeof title, 1 << 20);
    prs_opt_words("tabtitle", 3, tabtitle, sizeof tabtitle, 1 << 20);
    if (const int rc = prs_opt_check())
        return rc;
    p.openpage = dlgf_page{};
    p.openpage.name = name;
    p.openpage.title = title;
    p.openpage.tabtitle = tabtitle;
    p.state = 9;
    return 0;
}

// Shared by SCRIPT, LIST and PROGRAM. `table` is used only for its size; the block is collected in
// `openblock` and added by end_block. `state` is the one that waits for BEGIN, and the body state
// must be the next number.
int st_block(dlg_parse& p, const std::vector<dlgf_block>& table, int limit, int state)
{
    if (static_cast<int>(table.size()) >= limit)
        return 1001;
    const std::string name = next_word();
    if (lex_chkname(name.c_str(), false) != 0)
        return 198;
    if (const int rc = nothing_more())
        return rc;
    p.openblock = dlgf_block{};
    p.openblock.name = name;
    p.state = state;
    return 0;
}

int st_begin(dlg_parse& p, const std::string& first)
{
    if (first != "BEGIN")
        return 198;
    if (const int rc = nothing_more())
        return rc;
    // Waiting states are odd and each body state follows directly: 3 to 4 for a script, 5 to 6 for
    // a list, 7 to 8 for a program, 9 to 10 for a page. Renumbering one means moving its pair.
    ++p.state;
    return 0;
}

// A line of a SCRIPT, LIST or PROGRAM body, stored whole.
int st_bodyline(dlg_parse& p, std::size_t maxlen, int maxlines, bool listitem)
{
    // Taken from the line buffer and not from the tokenizer, which has already consumed the first
    // word; that word belongs to the text.
    std::string text = dlg_trim(p.line.data());
    if (listitem) {
        // One pair of quotes is removed from a list item: "abc" has 5 characters and keeps the 3
        // from index 1, while `"abc"' has 7 and keeps the 3 from index 2. The minimum lengths stop
        // a lone quote from counting as both opening and closing. The length limit below applies
        // to what is left.
        const std::size_t n = text.size();
        if (n >= 2 && text.front() == '"' && text.back() == '"')
            text = text.substr(1, n - 2);
        else if (n >= 4 && text.compare(0, 2, "`\"") == 0 && text.compare(n - 2, 2, "\"'") == 0)
            text = text.substr(2, n - 4);
    }
    if (text.size() > maxlen)
        return 1004;
    if (static_cast<int>(p.openblock.lines.size()) >= maxlines)
        return 1001;
    p.openblock.lines.push_back(std::move(text));
    return 0;
}

int end_block(dlg_parse& p, std::vector<dlgf_block>& table)
{
    table.push_back(std::move(p.openblock));
    // A moved-from block has no defined content, so it is replaced by an empty one.
    p.openblock = dlgf_block{};
    p.state = 2;
    return 0;
}

// The keyword is tested before the count, so an unknown one gives 198 even on a full page. Parsing
// goes into a local record, and a control that fails is never added.
int st_control(dlg_parse& p, const std::string& keyword)
{
    if (!dlgf_controlkind(keyword, nullptr))
        return 198;
    if (static_cast<int>(p.openpage.controls.size()) >= DLGF_MAXCONTROLS)
        return 1001;
    dlgf_control c;
    if (const int rc = dlgf_parsecontrol(p, keyword, c))
        return rc;
    p.openpage.controls.push_back(std::move(c));
    return 0;
}

// One statement of the current line in the current state.
int statement(dlg_parse& p)
{
    const std::string first = next_word();
    switch (p.state) {
    case 1:
        if (first.empty())
            return 0;
        if (first != "VERSION") {
            dlg_debug("VERSION must be set at top of dialog file");
            return 198;
        }
        return st_version(p);
    case 2:
        if (first == "POSITION")
            return st_position(p);
        if (first == "DEFINE")
            return st_define(p);
        if (first == "INCLUDE")
            return st_include(p);
        if (first == "OK")
            return st_button(p, DLGF_OK);
        if (first == "SUBMIT")
            return st_button(p, DLGF_SUBMIT);
        if (first == "CANCEL")
            return st_button(p, DLGF_CANCEL);
        if (first == "RESET")
            return st_button(p, DLGF_RESET);
        if (first == "HELP")
            return st_button(p, DLGF_HELP);
        if (first == "DIALOG")
            return st_dialog(p);
        if (first == "SCRIPT")
            return st_block(p, p.scripts, DLGF_MAXSCRIPTS, 3);
        if (first == "LIST")
            return st_block(p, p.lists, DLGF_MAXLISTS, 5);
        if (first == "PROGRAM")
            return st_block(p, p.pgms, DLGF_MAXPGMS, 7);
        return 198;
    case 3:
    case 5:
    case 7:
    case 9: return st_begin(p, first);
    // A body line whose first word is END closes the block, so such a line cannot be part of the
    // text. In scripts and lists INCLUDE is stored like any other line; only program and page
    // bodies act on it.
    case 4:
        if (first == "END")
            return end_block(p, p.scripts);
        return st_bodyline(p, DLGF_SCRIPTLINE, DLGF_MAXSCRIPTLINES, false);
    case 6:
        if (first == "END")
            return end_block(p, p.lists);
        return st_bodyline(p, DLGF_LISTITEM, DLGF_MAXLISTITEMS, true);
    case 8:
        if (first == "END")
            return end_block(p, p.pgms);
        if (first == "INCLUDE")
            return st_include(p);
        return st_bodyline(p, DLGF_PGMLINE, DLGF_MAXPGMLINES, false);
    // Inside a page, any word other than END, INCLUDE and DEFINE is taken as a control keyword.
    case 10:
        if (first == "END") {
            p.dialogs.push_back(std::move(p.openpage));
            p.openpage = dlgf_page{};
            p.state = 2;
            return 0;
        }
        if (first == "INCLUDE")
            return st_include(p);
        if (first == "DEFINE")
            return st_define(p);
        return st_control(p, first);
    default: return 198;
    }
}

int dlgf_read(dlg_parse& p)
{
    if (const int rc = cls_newinstance("d_resource", &p.defck))
        return rc;
    // Only the file itself is searched (no variants of other systems).
    if (const int rc = open_file(p, p.fname, "dlg"))
        return rc;
    // The last stream is the current input. When it runs out it is popped and reading resumes in
    // the file that included it; the loop ends after the outer file.
    while (!p.streams.empty()) {
        bool eof = false;
        prog_readline(p.line.data(), p.line.size(), p.streams.back(), 0, &eof);
        // End of file counts only with an empty buffer, so a last line that arrives together with
        // it is still processed and the file is closed on the next pass.
        if (eof && p.line[0] == '\0') {
            prog_fclose(p.streams.back());
            p.streams.pop_back();
            continue;
        }
        if (settings.debug) {
            out_classguard guard;
            out_textin(OUT_RESULT, std::string("- ") + p.line.data() + "\n");
        }
        const char* t = p.line.data();
        while (*t == ' ')
            ++t;
        // Blank lines and lines starting with '*' are dropped before the state is looked at, so
        // they are left out of script, list and program bodies as well.
        if (*t == '\0' || *t == '*')
            continue;
        tok_begin(p.line.data());
        if (const int rc = statement(p)) {
            close_streams(p);
            return rc;
        }
    }
    // Checked after everything is read, so POSITION may stand after the pages or come from an
    // included file.
    if (!p.has_pos)
        return err_required("position information");
    return 0;
}

}  // namespace

// ---- Entry points ------------------------------------------------------------------------------

std::array<int, 4>& dlgf_lastpos() { return g_lastpos; }

// dlgf_free leaves `defck` alone, so it is released here. dlgf_parse sets it to null after its own
// unlink, which keeps it from being released twice.
dlg_parse::~dlg_parse()
{
    dlgf_free(*this);
    if (defck)
        cls_unlink(defck);
}

// Each word is resolved against the same component of the last position. With 10 20 100 15 as the
// last, the words `@ +25 @ .` give 10, 45, 100 and DLGF_DEFAULTPOS, and these four become the last
// position in turn.
int dlgf_position(dlg_parse& p, int& x, int& y, int& cx, int& cy)
{
    int* out[4] = {&x, &y, &cx, &cy};
    for (int i = 0; i < 4; ++i) {
        std::string w = next_word(kPosDelims);
        // Replaced before the form is examined, so a define may hold "@" or "+10" as well as a
        // number.
        if (const char* t = defined_text(p, w))
            w = t;
        int v = 0;
        if (w == ".") {
            v = DLGF_DEFAULTPOS;
        } else if (w == "@") {
            v = g_lastpos[static_cast<std::size_t>(i)];
        } else if (!w.empty() && (w[0] == '+' || w[0] == '-')) {
            // A leading '-' always means an offset, never a negative coordinate: "-30" after 20
            // gives -10. Only digits may follow the sign.
            int d = 0;
            const std::string digits = w.substr(1);
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
                lex_atoi(digits.c_str(), &d) != 0)
                return 198;
            v = g_lastpos[static_cast<std::size_t>(i)] + (w[0] == '-' ? -d : d);
        } else {
            if (w.empty() || w.find_first_not_of("0123456789") != std::string::npos || lex_atoi(w.c_str(), &v) != 0)
                return 198;
        }
        *out[i] = v;
        g_lastpos[static_cast<std::size_t>(i)] = v;
    }
    return 0;
}

// Empties the records and closes the files, but keeps `defck`, the version, the position and the
// buttons. `fname` is cleared too, so it must be set again before another parse.
void dlgf_free(dlg_parse& p)
{
    for (prog_stream* s : p.streams)
        prog_fclose(s);
    p.streams.clear();
    p.dialogs.clear();
    p.scripts.clear();
    p.lists.clear();
    p.pgms.clear();
    p.openpage = dlgf_page{};
    p.openblock = dlgf_block{};
    p.line.clear();
    p.line.shrink_to_fit();
    p.fname.clear();
    p.iname.clear();
    p.state = 1;
}

// Needs `fname` set. On success the records stay in `p` for the builder; on failure dlgf_free
// empties them. The defines are dropped either way, while the last position lives on for the next
// file.
int dlgf_parse(dlg_parse& p)
{
    p.dialogs.clear();
    p.scripts.clear();
    p.lists.clear();
    p.pgms.clear();
    p.state = 1;
    p.version = 0;
    p.pos = {};
    p.has_pos = false;
    p.has_button = {};
    p.buttons = {};
    try {
        // Given its full size, not merely reserved, because prog_readline writes into the buffer
        // and is told size() as its room.
        p.line.assign(std::max<std::size_t>(mac_conslen(), 1024), '\0');
    } catch (const std::bad_alloc&) {
        return 909;
    }
    int rc = 0;
    {
        // The tokenizer's state is shared with whoever called, and every line read replaces it;
        // the inner block limits the guard to the reading.
        tok_stateguard keep;
        try {
            rc = dlgf_read(p);
        } catch (const std::bad_alloc&) {
            rc = 909;
        }
    }
    // dlgf_read closes the streams itself only when a statement fails. An allocation failure can
    // leave it with files still open, and they are closed here.
    close_streams(p);
    if (p.defck) {
        cls_unlink(p.defck);
        p.defck = CLS_NULL;
    }
    if (rc)
        dlgf_free(p);
    return rc;
}
