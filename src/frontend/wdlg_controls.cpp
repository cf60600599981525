// `window control` (also `wdctl`): the controls of a programmable dialog are
// declared one command at a time into a table of at most 300 records, which
// `window dialog` then shows and consumes.  Also `window fopen` and `window
// fsave`, the file choosers that store the chosen file in a macro.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "wdlg.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/data/command_record.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

wdlg_state_t wdlg_state;

void wdlg_cleartable()
{
    wdlg_state.table.clear();
    wdlg_state.def_index = wdlg_state.help_index = wdlg_state.esc_index = -1;
}

namespace {

wdlg_state_t& S = wdlg_state;

struct kind_word {
    const char* word;
    int kind;
};
constexpr kind_word kinds[] = {
    {"check", WDK_CHECK},       {"static", WDK_STATIC},   {"button", WDK_BUTTON},   {"edit", WDK_EDIT},
    {"scombo", WDK_SCOMBO},     {"ssimple", WDK_SSIMPLE}, {"msimple", WDK_MSIMPLE}, {"mcombo", WDK_MCOMBO},
    {"radbegin", WDK_RADBEGIN}, {"radio", WDK_RADIO},     {"radend", WDK_RADEND},
};

struct style_word {
    const char* word;
    unsigned style;
};
constexpr style_word static_styles[] = {
    {"left", 0},
    {"center", 1},
    {"right", 2},
    {"fill", WDLG_SS_FILL},
    {"blackframe", WDLG_SS_BLACKFRAME},
    {"grayframe", WDLG_SS_GRAYFRAME},
    {"whiteframe", WDLG_SS_WHITEFRAME},
};

// A label: the quotes gone, "&" markers removed ("&&" gives one "&"), at most 39 characters.
int read_label(std::string& out)
{
    const char* t = tok_next(tok_delims_std);
    if (*t == '\0')
        return err_msg(198);
    if (*t == '"')
        ++t;
    out.clear();
    for (const char* p = t; *p != '\0'; ++p) {
        if (*p == '&') {
            if (p[1] != '&')
                continue;
            ++p;
        }
        out.push_back(*p);
    }
    if (out.size() > WDLG_TEXTLEN)
        out.resize(WDLG_TEXTLEN);
    return 0;
}

// A macro name, which must be a valid name.
int read_macroname(std::string& out)
{
    const std::string t = tok_next(tok_delims_std);
    if (int rc = lex_chkname(t.c_str(), true))
        return rc;
    out = t;
    return 0;
}

// An integer token; the standard delimiters less "-" and "+" split it.
int read_int(int& out)
{
    const std::string t = tok_next(tok_delims_nominus);
    if (t.empty())
        return err_msg(198);
    if (lex_atoi(t.c_str(), &out) != 0)
        return err_notfound(t.c_str());
    return 0;
}

int read_rect(wdlg_control& c)
{
    for (int* v : {&c.x, &c.y, &c.w, &c.h})
        if (int rc = read_int(*v))
            return rc;
    return 0;
}

// The button roles a command declares, recorded only when it succeeds.
struct roles {
    bool def = false, help = false, esc = false;
};

// A role word: a second declaration in the table (or the command) fails.
int take_role(const char* word, bool& flag, int declared)
{
    if (declared >= 0 || flag)
        return err_name(3, word);
    flag = true;
    return 0;
}

int read_options(wdlg_control& c, roles& r)
{
    for (;;) {
        const std::string w = tok_next(tok_delims_blank);
        if (w.empty())
            return 0;
        const int k = c.kind;
        if ((k == WDK_CHECK || wdlg_isradio(k)) && (w == "left" || w == "right")) {
            if (w == "left")
                c.options |= WDLG_BS_LEFTTEXT;
            continue;
        }
        if (k == WDK_BUTTON) {
            int rc = -1;
            if (w == "default") {
                rc = take_role("default", r.def, S.def_index);
                c.options |= BS_DEFPUSHBUTTON;
            } else if (w == "help") {
                rc = take_role("help", r.help, S.help_index);
            } else if (w == "escape") {
                rc = take_role("escape", r.esc, S.esc_index);
            }
            if (rc > 0)
                return rc;
            if (rc == 0)
                continue;
        }
        if (wdlg_isedit(k)) {
            if (w == "maxlen") {
                int n = 0;
                if (int rc = read_int(n))
                    return rc;
                c.options = static_cast<unsigned>(n);
                continue;
            }
            if (w == "password") {
                c.kind = WDK_PASSWORD;
                continue;
            }
        }
        if (wdlg_iscombo(k) && w.size() == 8 && w.compare(0, 6, "parse(") == 0 && w[7] == ')') {
            c.options = static_cast<unsigned char>(w[6]);
            continue;
        }
        if (k == WDK_STATIC) {
            bool found = false;
            for (const auto& s : static_styles)
                if (w == s.word) {
                    c.options = s.style;
                    found = true;
                }
            if (found)
                continue;
        }
        return err_notallowed(w.c_str());
    }
}

}  // namespace

int cmd_wdctl(int)
{
    if (interp_state.batch)
        return err_msg(RC_BATCHIGNORED);
    if (S.exists) {
        out_err("You cannot define dialog controls while a dialog is on the screen\n");
        return 198;
    }
    const std::string word = tok_next(tok_delims_std);
    if (word.empty())
        return err_msg(198);
    if (word == "clear") {
        const std::string more = tok_next(tok_delims_std);
        if (!more.empty())
            return err_notallowed(more.c_str());
        wdlg_cleartable();
        return 0;
    }
    if (S.table.size() >= static_cast<std::size_t>(WDLG_MAXCONTROLS)) {
        out_err("too many ");
        out_err("dialog controls\n");
        return 1000;
    }
    wdlg_control c;
    for (const auto& k : kinds)
        if (word == k.word)
            c.kind = k.kind;
    if (c.kind == 0)
        return err_notallowed(word.c_str());

    // The arguments in their order: a label or list macro first, or a
    // static's macro; then the rectangle; then the value macro.
    int rc = 0;
    if (c.kind == WDK_CHECK || c.kind == WDK_BUTTON || wdlg_isradio(c.kind))
        rc = read_label(c.label);
    else if (wdlg_iscombo(c.kind))
        rc = read_macroname(c.label);
    else if (c.kind == WDK_STATIC)
        rc = read_macroname(c.macro);
    if (rc)
        return rc;
    if ((rc = read_rect(c)))
        return rc;
    if (c.kind != WDK_STATIC && (rc = read_macroname(c.macro)))
        return rc;
    roles r;
    if ((rc = read_options(c, r)))
        return rc;
    if (c.kind == WDK_RADBEGIN || c.kind == WDK_RADEND)
        c.options |= WS_GROUP;

    const int index = static_cast<int>(S.table.size());
    if (r.def)
        S.def_index = index;
    if (r.help)
        S.help_index = index;
    if (r.esc)
        S.esc_index = index;
    S.table.push_back(std::move(c));
    return 0;
}

// ---- The file choosers ---------------------------------------------------------------------------

namespace {

// The next token into a text of at most `max` characters, the opening quote
// of a quoted one dropped; false when the line has no further token.
bool next_text(std::size_t max, std::string& out)
{
    std::vector<char> buf(max + 2);
    const char* t = tok_next_grouped(buf.data(), buf.size(), tok_delims_std, false);
    if (*t == '\0')
        return false;
    if (*t == '"')
        ++t;
    out = t;
    if (out.size() > max)
        out.resize(max);
    return true;
}

// The filter "desc|pattern|desc|pattern" as the dialog's entries.
std::vector<std::pair<std::string, std::string>> split_filter(const std::string& filter)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char ch : filter) {
        if (ch == '|') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(ch);
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < parts.size() && !parts[i].empty(); i += 2)
        out.emplace_back(parts[i], i + 1 < parts.size() ? parts[i + 1] : std::string());
    return out;
}

}  // namespace

int dlg_filechooser(int save)
{
    if (interp_state.batch)
        return err_msg(RC_BATCHIGNORED);
    const std::string name = tok_next(tok_delims_std);
    if (name.empty())
        return err_msg(198);
    if (int rc = lex_chkname(name.c_str(), true))
        return rc;
    std::string title, filter, defext;
    if (!next_text(499, title) || !next_text(WDLG_VALUELEN, filter))
        return err_msg(198);
    next_text(33, defext);
    const std::string more = tok_next(tok_delims_std);
    if (!more.empty())
        return err_notallowed(more.c_str());
    if (con_consoleview()) {
        // The terminal cannot show the dialog.
        err_msg(RC_BATCHIGNORED);
        out_textin(OUT_TEXT, "(the file dialog shows in the browser page of zanto --web)\n");
        return 0;
    }

    pal_openfilename ofn;
    ofn.owner = win_state.desk;
    ofn.filters = split_filter(filter);
    ofn.filterindex = 1;
    char initial[WDLG_VALUELEN + 1];
    ofn.file = mac_getn(name.c_str(), initial, sizeof initial);
    ofn.maxfile = 499;
    ofn.title = title;
    ofn.defext = defext;
    // Both dialogs take only the name of an existing file and ask nothing
    // about replacing it.
    ofn.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    bool chosen = win_filedialog(ofn, save != 0);
    while (chosen && plat_stat(ofn.file.c_str()) != PLAT_FILE) {
        // The dialog stays until an existing file is chosen or it is cancelled.
        const std::string text = ofn.file + "\r\nFile not found.\r\nCheck the file name and try again.";
        pal_messagebox(win_state.desk, text.c_str(), title.empty() ? (save ? "Save As" : "Open") : title.c_str(),
                       MB_OK | MB_ICONWARNING);
        chosen = win_filedialog(ofn, save != 0);
    }
    std::string file;
    if (chosen) {
        file = ofn.file;
        if (file.compare(0, 2, "\\\\") == 0)
            file.insert(0, "\\");  // a network path
    }
    mac_set(name.c_str(), file.c_str());
    return chosen ? 0 : 601;
}
