// The front end's preferences in the settings store: window placements,
// window options, fonts and the Do-file Editor's character format, the
// preference sets of the text windows, graphs and translators, and the
// Internet proxy settings.  They are loaded at start-up, reset or reloaded
// on request and saved at exit, and only saved while the main window is
// shown normally or maximised.
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/lex.h"
#include "zanto/platform/settings.h"

// Keeps the front end's settings in memory (win_state and settings) in step with the settings
// store. Loading puts defaults in place first, then lets stored entries replace them, so a missing
// entry does no harm; window code reached through calls and optional hooks then applies the
// result. Saving runs through win_prefsave, which writes placements, fonts, preference sets and
// proxy settings in turn, provided the main window is in a state worth recording. Sections and
// entry names are repeated in the load and save routines, so both sides must change together. The
// preference sets do their own work through the hooks in this table, where an empty hook is
// skipped.
win_prefset_hooks win_prefsets[PSET_COUNT];

namespace {

// Section that holds every comma-separated placement; the window's own name is the entry inside
// it.
constexpr const char* ZANTO = "Zanto";
// Also the longest password win_prefsave will store, so it bounds more than the two texts that are
// cut to it.
constexpr std::size_t TEXT_MAX = 499;  // host and user name

// The default applies only when the entry is missing. A stored value other than exactly "yes",
// such as "YES" or "1", reads as false even where the default is true.
bool read_flag(const char* section, const char* name, bool dflt)
{
    char buf[8];
    if (!win_regget(section, name, nullptr, buf, sizeof buf))
        return dflt;
    return std::strcmp(buf, "yes") == 0;
}

void write_flag(const char* section, const char* name, bool v) { win_regput(section, name, v ? "yes" : "no"); }

// Returns at most max characters. A missing entry gives dflt, and a null dflt gives an empty
// string, so the result can always be used as text.
std::string read_text(const char* section, const char* name, const char* dflt, std::size_t max)
{
    // One byte more than max leaves room for the terminator; the resize further down drops the
    // unused zero bytes, which would otherwise count in size() and spoil comparisons such as the
    // one on Barflag.
    std::string buf(max + 1, '\0');
    if (!win_regget(section, name, dflt, buf.data(), buf.size()))
        return dflt ? dflt : "";
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

void read_placement(int i)
{
    const char* name = win_placementname(i);
    // An index without a name has no entry in the store, so it is neither read here nor written by
    // write_placement.
    if (!*name)
        return;
    win_placement& p = win_state.placements[i];
    // Seeded with the present placement because win_readvalues changes only the fields it can
    // read. The order shown, x, y, width, height is the stored order and must match
    // write_placement.
    std::int16_t v[5] = {p.shown, p.x, p.y, p.width, p.height};
    win_readvalues(v, 5, name);
    p = {v[0], v[1], v[2], v[3], v[4]};
}

void write_placement(int i)
{
    const char* name = win_placementname(i);
    if (!*name)
        return;
    const win_placement& p = win_state.placements[i];
    const std::int16_t v[5] = {p.shown, p.x, p.y, p.width, p.height};
    win_writevalues(name, v, 5);
}

// The loader's own defaults for a font section that says nothing.
pal_logfont loader_default()
{
    // These values serve as fallbacks for single entries missing from a font section that does
    // exist. When the whole section is missing, the callers here see win_loadfont return true and
    // put the factory font in place of this one.
    pal_logfont f;
    f.face = "Terminal";
    f.pitchandfamily = 53;
    f.charset = 1;
    f.weight = 300;
    f.width = 10;
    f.height = -12;
    return f;
}

pal_logfont factory_editor()
{
    pal_logfont f;
    f.face = "Lucida Console";
    f.height = -12;
    f.weight = 400;
    f.charset = 1;
    f.pitchandfamily = 49;
    return f;
}

pal_logfont factory_command()
{
    pal_logfont f;
    f.face = "System";
    f.height = -13;
    f.weight = 700;
    f.charset = 0;
    f.outprecision = 1;
    f.clipprecision = 2;
    f.quality = 1;
    f.pitchandfamily = 34;
    return f;
}

// The mask names the character attributes that are to be applied. Having CFM_BOLD in it while the
// effects are 0 means bold is switched off, not left as it was.
constexpr unsigned CFM_DOEDIT_FACTORY = CFM_FACE | CFM_SIZE | CFM_BOLD;

// Apart from the mask, these values are repeated as the fallbacks in win_loadcharfmt, so a change
// here belongs there too. The mask falls back to 0 there.
void reset_doedit_format()
{
    win_state_t& s = win_state;
    s.doed_mask = CFM_DOEDIT_FACTORY;
    s.doed_effects = 0;
    s.doed_height = 195;
    s.doed_offset = 0;
    s.doed_colour = 0;
    s.doed_charset = 0;
    s.doed_pitch = 49;
    s.doed_face = "Courier New";
    s.doed_size = 10;
    s.doed_ntabs = 6;
}

// The Results window's scroll-back size and the Variables window's label
// position, kept under "global".
void load_scrollbuf()
{
    char buf[32];
    if (!win_regget("global", "scrollbufsize", nullptr, buf, sizeof buf))
        return;
    int v = 0;
    // A missing entry has already returned and left the setting alone; a bad one gives 32000. So
    // "10000" and "500000" are kept, while "9999" and "abc" both become 32000. The value is
    // replaced, not moved to the nearest limit.
    settings.scrollbufsize = lex_atoi(buf, &v) == 0 && v >= 10000 && v <= 500000 ? v : 32000;
}

void load_labelpos()
{
    char buf[32];
    if (!win_regget("global", "vlblpos", nullptr, buf, sizeof buf))
        return;
    int v = 0;
    // Works as for the scroll-back size, with the range 8 to 32: "8" is kept, "7" and "40" both
    // give 32.
    settings.varlabelpos = lex_atoi(buf, &v) == 0 && v >= 8 && v <= 32 ? v : 32;
}

// The id indexes the table unchecked, so callers must pass 0 to PSET_COUNT - 1. A set without a
// defaults hook is left as it is.
void set_defaults(int id)
{
    if (win_prefsets[id].defaults)
        win_prefsets[id].defaults();
}

// The order in which the sets are loaded and saved.
constexpr int LOAD_ORDER[] = {
    PSET_SCHEMES,    PSET_GRAPHWIN,    PSET_GPRINTER, PSET_PS,      PSET_EPS,     PSET_EXPORT,      PSET_TRANSMAP,
    PSET_QTX2PS,     PSET_TXT2PS,      PSET_LOG2PS,   PSET_QTX2TXT, PSET_QTX2LOG, PSET_VIEWER2PS,   PSET_RESULTS2PS,
    PSET_VIEWER2TXT, PSET_RESULTS2TXT, PSET_QTX2PRN,  PSET_LOG2PRN, PSET_TXT2PRN, PSET_RESULTS2PRN, PSET_VIEWER2PRN};

}  // namespace

// Gives the section name handed to a set's load and save hooks, so both work on the same section.
// The table is indexed by PSET_ number, not by LOAD_ORDER: a new set needs its name at its own
// position, or the names after it shift to the wrong sets. An id out of range gives an empty name.
const char* win_prefset_section(int id)
{
    static const char* const names[PSET_COUNT] = {"",
                                                  "",
                                                  "gprinter",
                                                  "",
                                                  "",
                                                  "",
                                                  "",
                                                  "trqtx2ps",
                                                  "trlog2ps",
                                                  "trtxt2ps",
                                                  "trqtx2log",
                                                  "trqtx2txt",
                                                  "trViewer2txt",
                                                  "trResults2txt",
                                                  "trViewer2ps",
                                                  "trResults2ps",
                                                  "trqtx2prn",
                                                  "trlog2prn",
                                                  "trtxt2prn",
                                                  "trViewer2prn",
                                                  "trResults2prn"};
    return id >= 0 && id < PSET_COUNT ? names[id] : "";
}

// ---- Placements --------------------------------------------------------------------------------

void win_readvalues(std::int16_t* values, int count, const char* name)
{
    // Reading stops at the first missing, empty or non-numeric piece, and later values keep what
    // the caller put there. With count 5, "1,20,30" sets three values and leaves width and height;
    // "1,,30" sets only the first. Pieces beyond count are ignored.
    char buf[80];
    if (!win_regget(ZANTO, name, nullptr, buf, sizeof buf))
        return;
    const char* p = buf;
    for (int i = 0; i < count; ++i) {
        const char* comma = std::strchr(p, ',');
        std::string piece = comma ? std::string(p, comma) : std::string(p);
        if (piece.empty())
            break;
        int v = 0;
        if (lex_atoi(piece.c_str(), &v) != 0)
            break;  // not a number: the rest keep their values
        values[i] = static_cast<std::int16_t>(v);
        if (!comma)
            break;
        p = comma + 1;
    }
}

void win_writevalues(const char* name, const std::int16_t* values, int count)
{
    std::string s;
    char buf[16];
    for (int i = 0; i < count; ++i) {
        // The comma goes before each value but the first, so {1, 20, 30} becomes "1,20,30", the
        // form win_readvalues splits. The longest piece, ",-32768", fits the buffer easily.
        std::snprintf(buf, sizeof buf, i ? ",%d" : "%d", values[i]);
        s += buf;
    }
    win_regput(ZANTO, name, s.c_str());
}

void win_saveplacements()
{
    // The batch lives until the function returns and so spans all the writes below. Batches nest:
    // win_prefsave holds one around this call, and win_savefonts holds one around each
    // win_savefont.
    win_regbatch batch;
    win_state_t& s = win_state;
    // A minimised or maximised frame's rectangle is not the one to return to, so frameplace then
    // keeps the last known normal position and that is what gets written.
    if (s.frame && pal_iswindow(s.frame) && !pal_isiconic(s.frame) && !pal_iszoomed(s.frame)) {
        const pal_rect r = pal_getwindowrect(s.frame);
        s.frameplace[0] = static_cast<std::int16_t>(r.left);
        s.frameplace[1] = static_cast<std::int16_t>(r.top);
        s.frameplace[2] = static_cast<std::int16_t>(r.width());
        s.frameplace[3] = static_cast<std::int16_t>(r.height());
    }
    // The frame stores four values, left, top, width and height, without the leading shown flag
    // the other windows have.
    win_writevalues("ZantoWin", s.frameplace, 4);
    write_placement(WPL_RESULTS);
    write_placement(WPL_COMMAND);
    win_regputint("set_w", "revwindow", settings.revwindow ? 1 : 0);
    win_regputint("set_w", "varwindow", settings.varwindow ? 1 : 0);
    // Kept although visual styles are never used here, so that the choice
    // survives.
    win_regputint("set_w", "xptheme", settings.xptheme ? 1 : 0);
    for (int i : {WPL_REVIEW_DOCKED, WPL_VARIABLES_DOCKED, WPL_REVIEW, WPL_VARIABLES, WPL_LOG, WPL_GRAPH, WPL_VIEWER,
                  WPL_DATAEDITOR, WPL_DOEDITOR})
        write_placement(i);
    write_flag("Command", "Hastitle", s.cmd_hastitle);
    write_flag("Editor", "Preserve", s.edit_preserve);
    write_flag("Editor", "Labels", s.edit_labels);
    write_flag("Editor", "Vnames", s.edit_vnames);
    // Values other than 2 and 3 are written as "RmAll", which win_loadsettings reads back as 1, as
    // it does any word it doesn't know.
    win_regput("Table", "Barflag", s.table_barflag == 2 ? "RmNone" : s.table_barflag == 3 ? "RmSel" : "RmAll");
    write_flag("DoEditor", "Autoindent", s.doedit_autoindent);
    write_flag("DoEditor", "Autosave", s.doedit_autosave);
}

// Order matters here: the flags and the default layout come first, then the stored placements over
// them, and only then are the windows moved, since the placing calls come after the values they
// are to use.
void win_loadsettings()
{
    win_state_t& s = win_state;
    win_textwinloadprefs();
    s.cmd_hastitle = read_flag("Command", "Hastitle", true);
    s.edit_preserve = read_flag("Editor", "Preserve", true);
    s.edit_labels = read_flag("Editor", "Labels", true);
    s.edit_vnames = read_flag("Editor", "Vnames", true);
    const std::string bar = read_text("Table", "Barflag", "RmAll", 32);
    s.table_barflag = bar == "RmNone" ? 2 : bar == "RmSel" ? 3 : 1;
    s.doedit_autoindent = read_flag("DoEditor", "Autoindent", false);
    s.doedit_autosave = read_flag("DoEditor", "Autosave", false);

    // Must run before the placements are read, because missing or cut-off entries keep whatever is
    // already in win_state.
    win_defaultlayout();
    win_readvalues(s.frameplace, 4, "ZantoWin");
    for (int i : {WPL_RESULTS, WPL_COMMAND, WPL_REVIEW_DOCKED, WPL_VARIABLES_DOCKED, WPL_REVIEW, WPL_VARIABLES, WPL_LOG,
                  WPL_GRAPH, WPL_VIEWER, WPL_DATAEDITOR, WPL_DOEDITOR})
        read_placement(i);
    // The frame's WM_SIZE moves the status bar, the desk and the toolbar.
    if (s.frame && pal_iswindow(s.frame) && !pal_iszoomed(s.frame))
        pal_movewindow(s.frame, s.frameplace[0], s.frameplace[1], s.frameplace[2], s.frameplace[3], true);
    cmdw_place(0);
    revw_place(0);
    varw_place(0);
    varw_dropcreate();
    // The viewer, graph, Do-file Editor and Data Editor are reached through hooks, which may be
    // empty; each is tested before the call.
    if (win_hooks.viewer_move)
        win_hooks.viewer_move();
    if (win_hooks.graph_resize)
        win_hooks.graph_resize();
    if (win_hooks.doedit_resize)
        win_hooks.doedit_resize();
    // The present setting is the fallback, so a store without these entries changes nothing. The
    // values must be read before the two setfloat calls that pass them on.
    settings.revwindow = win_reggetint("set_w", "revwindow", settings.revwindow ? 1 : 0) != 0;
    settings.varwindow = win_reggetint("set_w", "varwindow", settings.varwindow ? 1 : 0) != 0;
    revw_setfloat(settings.revwindow ? 1 : 0);
    varw_setfloat(settings.varwindow ? 1 : 0);
    resw_place(0);
    if (win_hooks.dataeditor_move)
        win_hooks.dataeditor_move();
}

// ---- Fonts ------------------------------------------------------------------------------------------

void win_savefont(const char* section, const pal_logfont& f)
{
    // The "Exists" entry marks the section as usable: without it win_loadfont ignores all the
    // other entries, even if they are there.
    win_regbatch batch;
    win_regput(section, "Exists", "Exists");
    win_regput(section, "Facename", f.face.c_str());
    win_regputint(section, "Pitchandfamily", f.pitchandfamily);
    win_regputint(section, "Quality", f.quality);
    win_regputint(section, "Clipprecision", f.clipprecision);
    win_regputint(section, "Outprecision", f.outprecision);
    win_regputint(section, "Charset", f.charset);
    win_regputint(section, "Strikeout", f.strikeout);
    win_regputint(section, "Underline", f.underline);
    win_regputint(section, "Italic", f.italic);
    win_regputint(section, "Weight", static_cast<int>(f.weight));
    win_regputint(section, "Orientation", static_cast<int>(f.orientation));
    win_regputint(section, "Escapement", static_cast<int>(f.escapement));
    win_regputint(section, "Width", static_cast<int>(f.width));
    win_regputint(section, "Height", static_cast<int>(f.height));
}

// The result reads the other way round from what one might expect: true means no stored font was
// found and f holds only the loader's default, so the caller should supply its factory font. False
// means f was read from the store.
bool win_loadfont(const char* section, pal_logfont& f)
{
    const pal_logfont d = loader_default();
    char buf[16];
    const bool exists = win_regget(section, "Exists", nullptr, buf, sizeof buf) && std::strcmp(buf, "Exists") == 0;
    if (!exists) {
        f = d;
        return true;
    }
    // Reads a number and keeps its low eight bits, as these font fields are single bytes; weight,
    // sizes and angles are read in full below.
    auto byte = [&](const char* name, unsigned char dv) {
        return static_cast<unsigned char>(win_reggetint(section, name, dv));
    };
    // Limited to 31 characters, which with the terminator is the 32 a Windows font face name may
    // take.
    f.face = read_text(section, "Facename", d.face.c_str(), 31);
    f.pitchandfamily = byte("Pitchandfamily", d.pitchandfamily);
    f.quality = byte("Quality", d.quality);
    f.clipprecision = byte("Clipprecision", d.clipprecision);
    f.outprecision = byte("Outprecision", d.outprecision);
    f.charset = byte("Charset", d.charset);
    f.strikeout = byte("Strikeout", d.strikeout);
    f.underline = byte("Underline", d.underline);
    f.italic = byte("Italic", d.italic);
    f.weight = win_reggetint(section, "Weight", static_cast<int>(d.weight));
    f.orientation = win_reggetint(section, "Orientation", static_cast<int>(d.orientation));
    f.escapement = win_reggetint(section, "Escapement", static_cast<int>(d.escapement));
    f.width = win_reggetint(section, "Width", static_cast<int>(d.width));
    f.height = win_reggetint(section, "Height", static_cast<int>(d.height));
    return false;
}

void win_savecharfmt()
{
    win_regbatch batch;
    const win_state_t& s = win_state;
    const char* sec = "DoEdwind";
    win_regput(sec, "Exists", "Exists");
    win_regputuint(sec, "dwMask", s.doed_mask);
    win_regputuint(sec, "dwEffects", s.doed_effects);
    win_regputint(sec, "yHeight", static_cast<int>(s.doed_height));
    win_regputint(sec, "yOffset", static_cast<int>(s.doed_offset));
    win_regputuint(sec, "TextColor", s.doed_colour);
    win_regputint(sec, "Charset", s.doed_charset);
    win_regputint(sec, "Pitchandfamily", s.doed_pitch);
    win_regput(sec, "Facename", s.doed_face.c_str());
    win_regputint(sec, "Size", s.doed_size);
    win_regputint(sec, "Ntabs", s.doed_ntabs);
}

// Returns true when nothing is stored, like win_loadfont, but then leaves every doed_ field
// untouched, so the caller has to fill them with reset_doedit_format. The doed_loaded flag is set
// only when a stored format was read.
bool win_loadcharfmt()
{
    win_state_t& s = win_state;
    const char* sec = "DoEdwind";
    char buf[16];
    if (!(win_regget(sec, "Exists", nullptr, buf, sizeof buf) && std::strcmp(buf, "Exists") == 0))
        return true;
    s.doed_mask = win_reggetuint(sec, "dwMask", 0);
    s.doed_effects = win_reggetuint(sec, "dwEffects", 0);
    s.doed_height = win_reggetint(sec, "yHeight", 195);
    s.doed_offset = win_reggetint(sec, "yOffset", 0);
    s.doed_colour = win_reggetuint(sec, "TextColor", 0);
    s.doed_charset = win_reggetint(sec, "Charset", 0);
    s.doed_pitch = win_reggetint(sec, "Pitchandfamily", 49);
    s.doed_face = read_text(sec, "Facename", "Courier New", 31);
    s.doed_size = win_reggetint(sec, "Size", 10);
    s.doed_ntabs = win_reggetint(sec, "Ntabs", 6);
    s.doed_loaded = true;
    return false;
}

void win_savefonts()
{
    win_regbatch batch;
    win_state_t& s = win_state;
    // The Variables and Review fonts are written only when their flags say one was set; the Data
    // Editor, Command and Do-file Editor settings are written every time.
    if (s.font_var_set)
        win_savefont("Varwind", s.font_var);
    if (s.font_rev_set)
        win_savefont("Revwind", s.font_rev);
    win_savefont("Editwind", s.font_edit);
    win_savecharfmt();
    win_textwinsavefonts();
    win_savefont("Command", s.font_cmd);
}

// Like the two functions after it, changes the font in win_state and then has the window apply it.
// The store gets the new font only when the fonts are next saved.
void win_factoryfont_editor()
{
    win_state.font_edit = factory_editor();
    if (win_hooks.dataeditor_applyfont)
        win_hooks.dataeditor_applyfont();
}

void win_factoryfont_command()
{
    win_state.font_cmd = factory_command();
    cmdw_setfont();
}

void win_factoryfont_doedit()
{
    reset_doedit_format();
    if (win_hooks.doedit_applyfont)
        win_hooks.doedit_applyfont();
}

void cmdw_loadfont()
{
    // Without a stored section the font just filled in is the loader's "Terminal" at weight 300;
    // the factory "System" at weight 700 replaces it before the window sees it.
    if (win_loadfont("Command", win_state.font_cmd))
        win_state.font_cmd = factory_command();
    cmdw_setfont();
}

void doed_loadfont()
{
    // The format must be complete before the hook runs, so a missing section is filled from the
    // factory values first.
    if (win_loadcharfmt())
        reset_doedit_format();
    if (win_hooks.doedit_applyfont)
        win_hooks.doedit_applyfont();
}

void win_loadfonts()
{
    if (win_loadfont("Editwind", win_state.font_edit))
        win_state.font_edit = factory_editor();
    if (win_hooks.dataeditor_applyfont)
        win_hooks.dataeditor_applyfont();
    win_textwinloadfonts();
    cmdw_loadfont();
    doed_loadfont();
}

// ---- Preference sets ---------------------------------------------------------------------------------

void win_prefdefaults()
{
    settings.scrollbufsize = 32000;
    settings.varlabelpos = 32;
    for (int id = 0; id < PSET_COUNT; ++id)
        set_defaults(id);
}

void win_prefreset()
{
    settings.scrollbufsize = 32000;
    settings.varlabelpos = 32;
    // The graph scheme and the two colour settings go back to their
    // defaults, in the store too.
    set_resetgraphprefs();
    set_defaults(PSET_SCHEMES);
    set_defaults(PSET_GRAPHWIN);
    set_defaults(PSET_GPRINTER);
    set_defaults(PSET_PS);
    set_defaults(PSET_EPS);
    set_defaults(PSET_EXPORT);
    // Relies on the numbering: all sets from PSET_TRANSMAP up are covered by the loop, while a new
    // set numbered below it needs a line of its own above.
    for (int id = PSET_TRANSMAP; id < PSET_COUNT; ++id)
        set_defaults(id);
}

// Sets no defaults itself. Missing entries leave the current values, so win_prefdefaults should
// have run before if known values are needed.
void win_prefload()
{
    load_scrollbuf();
    load_labelpos();
    for (int id : LOAD_ORDER)
        if (win_prefsets[id].load)
            win_prefsets[id].load(win_prefset_section(id));
}

void win_prefsavesets()
{
    win_regbatch batch;
    win_regputint("global", "scrollbufsize", settings.scrollbufsize);
    win_regputint("global", "vlblpos", settings.varlabelpos);
    // Uses the same order and section names as win_prefload, so each set finds its entries where
    // it left them.
    for (int id : LOAD_ORDER)
        if (win_prefsets[id].save)
            win_prefsets[id].save(win_prefset_section(id));
}

// ---- The proxy settings -----------------------------------------------------------------------------------

void win_loadproxy()
{
    const char* net = "Network";
    settings.httpproxy = read_flag(net, "usehttpproxy", false);
    settings.httpproxyport = win_reggetint(net, "httpproxyport", 80);
    // Host and user name are read up to the same length that win_prefsave cuts them to, so what
    // was saved comes back whole.
    settings.httpproxyhost = read_text(net, "httpproxyhost", "", TEXT_MAX);
    settings.httpproxyauth = read_flag(net, "usehttpproxyauth", false);
    settings.httpproxyuser = read_text(net, "httpproxyuser", "", TEXT_MAX);
    // The stored form is longer than the password: read generously.
    settings.httpproxypw = win_unprotectpw(read_text(net, "httpproxypw", "", 4096));
}

// The frame test comes before any write, so a refused save leaves the store exactly as it was.
// With a maximised frame everything is saved, but the frame's own entry repeats its last normal
// position.
void win_prefsave()
{
    const pal_hwnd frame = win_state.frame;
    // Only from a frame shown normally or maximised; a minimised or hidden
    // frame saves nothing.
    if (!frame || !pal_iswindow(frame) || !pal_iswindowvisible(frame) || pal_isiconic(frame))
        return;
    win_regbatch batch;
    win_regput("Overall", "Prefsave", "yes");
    win_saveplacements();
    win_savefonts();
    win_prefsavesets();
    win_textwinsaveprefs();
    const char* net = "Network";
    write_flag(net, "usehttpproxy", settings.httpproxy);
    win_regputint(net, "httpproxyport", settings.httpproxyport);
    // A longer host is cut, so 600 characters are stored as the first 499. The password below is
    // treated differently: one over the limit is not written at all, since a shortened password
    // would be useless.
    win_regput(net, "httpproxyhost", settings.httpproxyhost.substr(0, TEXT_MAX).c_str());
    write_flag(net, "usehttpproxyauth", settings.httpproxyauth);
    win_regput(net, "httpproxyuser", settings.httpproxyuser.substr(0, TEXT_MAX).c_str());
    // Every password the Internet settings accept is kept (up to their
    // 499 characters); one that cannot be protected leaves the stored one.
    // An empty password needs no key.
    std::string stored;
    if (settings.httpproxypw.empty())
        win_regput(net, "httpproxypw", "");
    else if (settings.httpproxypw.size() <= TEXT_MAX && win_protectpw(settings.httpproxypw, stored))
        win_regput(net, "httpproxypw", stored.c_str());
}

void win_fileassoc(bool)
{
    // Documents are not associated with programs through the settings here.
}
