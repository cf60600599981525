// gprefs: shows, changes and resets the Graph window's settings and the
// colour schemes.
//   gprefs query [window|blackbg|whitebg|monochrome|custom1|custom2|custom3]
//   gprefs set window option value
//   gprefs set custom1|custom2|custom3 option values
//   gprefs reset window|custom1|custom2|custom3
// Nothing is written to the settings store here; the records are saved with
// the other preferences at exit.
#include <cstdio>
#include <cstring>
#include <string>

#include "render_cmd.h"
#include "zanto/platform/break.h"
#include "zanto/frontend/frontend.h"
#include "zanto/render/gprefs.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/core_cmd/setcmd.h"
#include "zanto/render_cmd/trans_rows.h"

namespace {

// The three rules share segment widths of 23, 35 and 13; with the two joint characters each is 73
// columns wide and the joints stand under one another. A width changed in one must be changed in
// all three.
constexpr const char* RULE_TOP = "{hline 23}{c TT}{hline 35}{c TT}{hline 13}";
constexpr const char* RULE_MID = "{hline 23}{c +}{hline 35}{c +}{hline 13}";
constexpr const char* RULE_BOTTOM = "{hline 23}{c BT}{hline 35}{c BT}{hline 13}";
constexpr std::size_t OPTION_MAX = 32;  // characters of an option word kept

// The next word of the line (the option word cut to 32 characters).
std::string next_word()
{
    // The word is taken off the command line, so subcommand, target, option and values have to be
    // read in exactly the order they are typed.
    std::string w = tok_next(tok_delims_std);
    // The cut cannot turn a wrong option into a right one: the longest option name compared here,
    // background_color, has 16 characters, and a cut word still has 32.
    if (w.size() > OPTION_MAX)
        w.resize(OPTION_MAX);
    return w;
}

// Shared ending of set_window and set_custom for a word that matched no option; by then nothing in
// the records has been changed.
int invalid_option(const std::string& word)
{
    out_classguard guard;
    out_err("\"" + word + "\" invalid option\n");
    return RC_SYNTAX;
}

// custom1, custom2 or custom3 written in full: the scheme's number, else -1.
int custom_scheme(const std::string& word)
{
    // Relies on the custom scheme numbers being consecutive. The number returned is also the index
    // into grec_prefs.schemes, so callers use it directly once it is not negative.
    for (int i = GREC_SCHEME_CUSTOM1; i <= GREC_SCHEME_CUSTOM3; ++i)
        if (word == grec_schemeword(i))
            return i;
    return -1;
}

// ---- query ---------------------------------------------------------------------------

int query_list()
{
    out_textin(OUT_TEXT, "please query one of the following:\n");
    out_qtx("{p 4 4}");
    // Entry 0 is the window and entry i is scheme i - 1, hence the <= in the loop. The last entry
    // gets no comma.
    for (int i = 0; i <= GREC_NSCHEMES; ++i) {
        const char* word = i == 0 ? "window" : grec_schemeword(i - 1);
        out_qtx(std::string("{zanto gprefs query ") + word + ":" + word + "}" + (i < GREC_NSCHEMES ? ", " : ""));
    }
    return out_qtx("{p_end}\n");
}

// A rule inside a table; true when a Break is pending after it.
bool inner_rule(const char* markup)
{
    trans_query_rule(markup);
    return break_rc != 0;
}

// A Break pending after the middle rule ends the table there with 1. Otherwise the result is
// break_rc as it stands after the bottom rule, which is 0 when no Break is pending.
int query_window()
{
    const grwin_winprefs& w = grec_prefs.window;
    trans_query_begin();
    trans_query_rule(RULE_TOP);
    trans_query_row("scheme", grec_schemeword(w.scheme));
    trans_query_row("fontface", w.fontface);
    if (inner_rule(RULE_MID))
        return 1;
    trans_query_row("usegphsize", trans_onoff(w.usegphsize), "xsize", trans_real(w.xsize));
    trans_query_row("displaythick", trans_onoff(w.displaythick), "ysize", trans_real(w.ysize));
    trans_query_rule(RULE_BOTTOM);
    return break_rc;
}

// The scheme number is used as an index without a check, so callers pass only a built-in constant
// or a non-negative result of custom_scheme. Pen 0 holds the background and shows just its colour;
// pens 1 to 9 show colour and thickness.
int query_scheme(int scheme)
{
    const grec_scheme& s = grec_prefs.schemes[scheme];
    trans_query_begin();
    trans_query_rule(RULE_TOP);
    const grec_schemepen& bg = s.pens[0];
    trans_query_row("background_color", trans_rgb(bg.red, bg.green, bg.blue));
    for (int i = 1; i <= 9; ++i) {
        const grec_schemepen& p = s.pens[i];
        const std::string n = std::to_string(i);
        // The joined names are temporaries that live until the end of this call, so their c_str()
        // pointers must not be kept beyond it.
        trans_query_row(("pen" + n + "_color").c_str(), trans_rgb(p.red, p.green, p.blue),
                        ("pen" + n + "_thick").c_str(), trans_int3(p.thick));
    }
    if (inner_rule(RULE_MID))
        return 1;
    trans_query_row("symmag_all", trans_int3(s.symmag_all), "symmag_x", trans_int3(s.symmag[GREC_SYM_x]));
    trans_query_row("symmag_O", trans_int3(s.symmag[GREC_SYM_O]), "symmag_o", trans_int3(s.symmag[GREC_SYM_o]));
    trans_query_row("symmag_S", trans_int3(s.symmag[GREC_SYM_S]), "symmag_d", trans_int3(s.symmag[GREC_SYM_d]));
    trans_query_row("symmag_T", trans_int3(s.symmag[GREC_SYM_T]), "symmag_p", trans_int3(s.symmag[GREC_SYM_p]));
    trans_query_rule(RULE_BOTTOM);
    return break_rc;
}

// With no word this lists the choices instead of failing, unlike set and reset. The built-in
// schemes can be queried, but set and reset accept just the window and the custom schemes.
int gprefs_query()
{
    const std::string word = next_word();
    if (word.empty())
        return query_list();
    if (prs_isabbrev(word.c_str(), "window", 3))
        return query_window();
    static const struct {
        const char* name;
        // Fewest letters accepted: "mono" is enough for monochrome, while "whit" is too short for
        // whitebg.
        int min;
        int scheme;
    } builtin[] = {
        {"blackbg", 5, GREC_SCHEME_BLACKBG},
        {"whitebg", 5, GREC_SCHEME_WHITEBG},
        {"monochrome", 4, GREC_SCHEME_MONOCHROME},
    };
    for (const auto& b : builtin)
        if (prs_isabbrev(word.c_str(), b.name, b.min))
            return query_scheme(b.scheme);
    if (const int scheme = custom_scheme(word); scheme >= 0)
        return query_scheme(scheme);
    return err_notallowed(word.c_str());
}

// ---- set -------------------------------------------------------------------------------

int set_window()
{
    grwin_winprefs& w = grec_prefs.window;
    const std::string opt = next_word();
    if (opt.empty())
        return err_msg(RC_SYNTAX);
    const char* o = opt.c_str();
    if (opt == "scheme") {
        // Read into a local first, so a failed read leaves the stored scheme as it was. The font
        // face below is handled the same way.
        int scheme = 0;
        if (const int rc = trans_set_gscheme(&scheme))
            return rc;
        w.scheme = scheme;
        return 0;
    }
    if (prs_isabbrev(o, "fontface", 5)) {
        // Sized from the field itself, so the memcpy fills fontface exactly and stays right if the
        // field's length changes.
        char face[sizeof w.fontface];
        if (const int rc = trans_set_text(face, sizeof face))
            return rc;
        std::memcpy(w.fontface, face, sizeof face);
        return 0;
    }
    if (prs_isabbrev(o, "xsize", 2))
        return trans_set_real(&w.xsize, "xsize", 0.5, 20);
    if (prs_isabbrev(o, "ysize", 2))
        return trans_set_real(&w.ysize, "ysize", 0.5, 20);
    if (prs_isabbrev(o, "usegphsize", 6))
        return trans_set_onoff(&w.usegphsize);
    if (prs_isabbrev(o, "zantofonts", 6))
        return trans_set_onoff(&w.zantofonts);
    if (prs_isabbrev(o, "displaythick", 7))
        return trans_set_onoff(&w.displaythick);
    // Changes no setting, and must be written in full with nothing after it.
    if (opt == "update") {
        if (const int rc = set_nothing_allowed())
            return rc;
        // Redrawn as after a resize, when there is a Graph window.
        if (win_hooks.graph_resize)
            win_hooks.graph_resize();
        return 0;
    }
    return invalid_option(opt);
}

// Three integers red green blue, then nothing more.
int gprefs_rgb(grec_schemepen& pen)
{
    // The pen is written only after all three numbers and the end of the line have been checked.
    // Thus "10 20" or "10 20 30 40" is refused with the old colour whole, never half replaced.
    int v[3] = {};
    for (int& c : v)
        if (const int rc = trans_read_int(&c))
            return rc;
    if (const int rc = set_nothing_allowed())
        return rc;
    pen.red = v[0];
    pen.green = v[1];
    pen.blue = v[2];
    return 0;
}

// Works on the stored scheme through the reference, so an accepted value takes effect in
// grec_prefs at once.
int set_custom(grec_scheme& s)
{
    const std::string opt = next_word();
    if (opt.empty())
        return err_msg(RC_SYNTAX);
    const char* o = opt.c_str();
    if (prs_isabbrev(o, "background_color", 12))
        return gprefs_rgb(s.pens[0]);
    for (int i = 1; i <= 9; ++i) {
        const std::string n = std::to_string(i);
        // Six letters are the least that tell a pen's two options apart: "pen3_c" is the colour
        // and "pen3_t" the thickness, while "pen3_" would fit both.
        if (prs_isabbrev(o, ("pen" + n + "_color").c_str(), 6))
            return gprefs_rgb(s.pens[i]);
        if (prs_isabbrev(o, ("pen" + n + "_thick").c_str(), 6))
            return trans_set_int(&s.pens[i].thick);
    }
    if (opt == "symmag_all")
        return trans_set_int(&s.symmag_all);
    // The position of a name is its index in s.symmag, so this order must agree with the GREC_SYM_
    // constants that query_scheme uses.
    static const char* const classes[GREC_NSYM] = {"symmag_O", "symmag_o", "symmag_S", "symmag_T",
                                                   "symmag_d", "symmag_p", "symmag_x"};
    for (int i = 0; i < GREC_NSYM; ++i)
        if (opt == classes[i])
            return trans_set_int(&s.symmag[i]);
    if (opt == "usepens")
        return trans_set_onoff(&s.usepens);
    return invalid_option(opt);
}

int gprefs_set()
{
    const std::string which = next_word();
    if (which.empty())
        return err_msg(RC_SYNTAX);
    if (prs_isabbrev(which.c_str(), "window", 3))
        return set_window();
    if (const int scheme = custom_scheme(which); scheme >= 0)
        return set_custom(grec_prefs.schemes[scheme]);
    return err_notallowed(which.c_str());
}

// ---- reset -----------------------------------------------------------------------------

int gprefs_reset()
{
    const std::string which = next_word();
    if (which.empty())
        return err_msg(RC_SYNTAX);
    if (prs_isabbrev(which.c_str(), "window", 3)) {
        grwin_prefs_defaults(grec_prefs.window);
        return 0;
    }
    if (const int scheme = custom_scheme(which); scheme >= 0) {
        grec_scheme& s = grec_prefs.schemes[scheme];
        // The default routine is given nothing but the record, so the scheme's number is stored in
        // it before the call.
        s.kind = scheme;
        grec_scheme_default(s);
        return 0;
    }
    return err_notallowed(which.c_str());
}

}  // namespace

// Reads the subcommand and hands the rest of the line to its function. query may be shortened down
// to "q", but set and reset must be written in full.
int cmd_gprefs(int)
{
    out_classguard guard;
    const std::string sub = next_word();
    if (sub.empty())
        return err_msg(RC_SYNTAX);
    if (sub == "reset")
        return gprefs_reset();
    if (prs_isabbrev(sub.c_str(), "query", 1))
        return gprefs_query();
    if (sub == "set")
        return gprefs_set();
    return err_notallowed(sub.c_str());
}
