// Preferences in the settings store: defaults, placements, fonts, the
// preference sets, the proxy settings and the stored password.
#include <tuple>
#include <vector>

#include "frontend_fixture.h"
#include "support/zdriver.h"

using namespace fetest;

namespace {

void load_all()
{
    win_prefdefaults();
    win_prefload();
    win_loadproxy();
    win_loadsettings();
    win_loadfonts();
}

TEST_F(FrontendTest, EmptyStoreReadsEveryDefaultAndSaveWritesEveryKey)
{
    load_all();
    // Placements are the default layout.
    win_placement expected[WPL_COUNT];
    std::int16_t frame[4];
    std::copy(std::begin(win_state.placements), std::end(win_state.placements), expected);
    std::copy(std::begin(win_state.frameplace), std::end(win_state.frameplace), frame);
    win_defaultlayout();
    for (int i = 0; i < WPL_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].x, win_state.placements[i].x);
        EXPECT_EQ(expected[i].width, win_state.placements[i].width);
    }
    EXPECT_EQ(frame[2], 820);
    // Window options, fonts and the proxy.
    EXPECT_TRUE(win_state.cmd_hastitle);
    EXPECT_TRUE(win_state.edit_preserve && win_state.edit_labels && win_state.edit_vnames);
    EXPECT_EQ(win_state.table_barflag, 1);
    EXPECT_FALSE(win_state.doedit_autoindent || win_state.doedit_autosave);
    EXPECT_EQ(win_state.font_edit.face, "Lucida Console");
    EXPECT_EQ(win_state.font_edit.height, -12);
    EXPECT_EQ(win_state.font_cmd.face, "System");
    EXPECT_EQ(win_state.font_cmd.weight, 700);
    EXPECT_EQ(win_state.doed_face, "Courier New");
    EXPECT_EQ(win_state.doed_height, 195);
    EXPECT_EQ(win_state.doed_ntabs, 6);
    EXPECT_FALSE(settings.httpproxy);
    EXPECT_EQ(settings.httpproxyport, 80);
    EXPECT_EQ(settings.httpproxyhost, "");
    EXPECT_EQ(settings.httpproxypw, "");
    EXPECT_EQ(settings.scrollbufsize, 32000);
    EXPECT_EQ(settings.varlabelpos, 32);
    EXPECT_FALSE(store_exists());  // reading wrote nothing

    win_prefsave();
    const std::vector<std::pair<const char*, const char*>> keys = {
        {"Zanto", "ZantoWin"},        {"Zanto", "TextWin"},         {"Zanto", "CmdWin"},
        {"Zanto", "RevWin"},          {"Zanto", "VarWin"},          {"Zanto", "LogWin"},
        {"Zanto", "GphWin"},          {"Zanto", "HlpWin"},          {"Zanto", "EdtWin"},
        {"Zanto", "DoeWin"},          {"Zanto", "RevWinNF"},        {"Zanto", "VarWinNF"},
        {"set_w", "revwindow"},       {"set_w", "varwindow"},       {"set_w", "xptheme"},
        {"Overall", "Prefsave"},      {"Command", "Hastitle"},      {"Editor", "Preserve"},
        {"Editor", "Labels"},         {"Editor", "Vnames"},         {"Table", "Barflag"},
        {"DoEditor", "Autoindent"},   {"DoEditor", "Autosave"},     {"Network", "usehttpproxy"},
        {"Network", "httpproxyport"}, {"Network", "httpproxyhost"}, {"Network", "usehttpproxyauth"},
        {"Network", "httpproxyuser"}, {"Network", "httpproxypw"},   {"Editwind", "Exists"},
        {"Editwind", "Facename"},     {"Editwind", "Height"},       {"Command", "Exists"},
        {"Command", "Weight"},        {"DoEdwind", "Exists"},       {"DoEdwind", "dwMask"},
        {"DoEdwind", "Ntabs"},        {"global", "scrollbufsize"},  {"global", "vlblpos"}};
    for (const auto& [section, name] : keys)
        EXPECT_NE(get(section, name), "<none>") << section << "/" << name;
    EXPECT_EQ(get("Overall", "Prefsave"), "yes");
    EXPECT_EQ(get("Table", "Barflag"), "RmAll");
    EXPECT_EQ(get("Network", "httpproxyport"), "80");
    // Loading the placements moved the frame to the default layout.
    // The values joined by commas, nothing after the last.
    EXPECT_EQ(get("Zanto", "ZantoWin"), "144,99,820,570");
    const win_placement& graph = win_state.placements[WPL_GRAPH];
    EXPECT_EQ(get("Zanto", "GphWin"), std::to_string(graph.shown) + "," + std::to_string(graph.x) + "," +
                                          std::to_string(graph.y) + "," + std::to_string(graph.width) + "," +
                                          std::to_string(graph.height));
    EXPECT_EQ(mode_of(dir + "/cfg/settings"), 0600u);
}

TEST_F(FrontendTest, PlacementValuesReadAsFarAsTheyGo)
{
    win_defaultlayout();
    const win_placement before = win_state.placements[WPL_RESULTS];
    struct placement_case {
        const char* stored;
        int shown, x, y, width, height;
    };
    const std::vector<placement_case> cases = {
        {"1,10,20", 1, 10, 20, before.width, before.height},                  // three numbers: shown, x, y only
        {"0,5,6,7,8", 0, 5, 6, 7, 8},                                         // the stored form
        {"0,5,6,7,8,", 0, 5, 6, 7, 8},                                        // the earlier form with a trailing comma
        {"1,,30,40,50", 1, before.x, before.y, before.width, before.height},  // stops at an empty piece
        {"1,2,x,4,5", 1, 2, before.y, before.width, before.height},           // and at a word
        {"", before.shown, before.x, before.y, before.width, before.height},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        win_defaultlayout();
        win_regput("Zanto", "TextWin", c.stored);
        win_loadsettings();
        const win_placement& p = win_state.placements[WPL_RESULTS];
        EXPECT_EQ(std::make_tuple(p.shown, p.x, p.y, p.width, p.height),
                  std::make_tuple(c.shown, c.x, c.y, c.width, c.height));
    }
    // A value too long for the reader's 80 bytes reads as missing.
    std::string longer = "1,10,20,30,40";
    while (longer.size() < 80)
        longer += ",99";
    win_regput("Zanto", "TextWin", longer.c_str());
    win_loadsettings();
    EXPECT_EQ(win_state.placements[WPL_RESULTS].x, before.x);
}

TEST_F(FrontendTest, MinimisedOrHiddenFrameSavesNothing)
{
    pal_showwindow(win_state.frame, SW_MINIMIZE);
    win_prefsave();
    EXPECT_FALSE(store_exists());
    pal_showwindow(win_state.frame, SW_RESTORE);
    pal_showwindow(win_state.frame, SW_HIDE);
    win_prefsave();
    EXPECT_FALSE(store_exists());
    pal_showwindow(win_state.frame, SW_SHOWMAXIMIZED);
    win_prefsave();
    EXPECT_EQ(get("Overall", "Prefsave"), "yes");
}

TEST_F(FrontendTest, FontsRoundTripAndDefaults)
{
    pal_logfont f;
    EXPECT_TRUE(win_loadfont("Revwind", f));  // nothing stored: the loader's defaults
    EXPECT_EQ(f.face, "Terminal");
    EXPECT_EQ(f.pitchandfamily, 53);
    EXPECT_EQ(f.weight, 300);
    EXPECT_EQ(f.height, -12);
    pal_logfont g;
    g.face = "DejaVu Sans Mono";
    g.height = -15;
    g.weight = 700;
    g.italic = 1;
    g.pitchandfamily = 49;
    win_savefont("Revwind", g);
    pal_logfont h;
    EXPECT_FALSE(win_loadfont("Revwind", h));
    EXPECT_EQ(h.face, g.face);
    EXPECT_EQ(h.height, -15);
    EXPECT_EQ(h.weight, 700);
    EXPECT_EQ(h.italic, 1);
    // The Do-file Editor's format with its size and tabs.
    win_state.doed_face = "Courier";
    win_state.doed_size = 12;
    win_state.doed_ntabs = 4;
    win_savecharfmt();
    win_state = win_state_t{};
    EXPECT_FALSE(win_loadcharfmt());
    EXPECT_EQ(win_state.doed_face, "Courier");
    EXPECT_EQ(win_state.doed_size, 12);
    EXPECT_EQ(win_state.doed_ntabs, 4);
}

// The graph and translator sets: the calls their owners get, in order.
std::vector<std::string> set_calls;
template <int Id>
void set_defaults()
{
    set_calls.push_back("d" + std::to_string(Id));
}
template <int Id>
void set_load(const char* section)
{
    set_calls.push_back("l" + std::to_string(Id) + ":" + section);
}

TEST_F(FrontendTest, PreferenceSetsInTheirOrders)
{
    win_prefsets[PSET_EXPORT] = {set_defaults<PSET_EXPORT>, set_load<PSET_EXPORT>, nullptr};
    win_prefsets[PSET_PS] = {set_defaults<PSET_PS>, set_load<PSET_PS>, nullptr};
    win_prefsets[PSET_GPRINTER] = {set_defaults<PSET_GPRINTER>, set_load<PSET_GPRINTER>, nullptr};
    win_prefsets[PSET_LOG2PS] = {set_defaults<PSET_LOG2PS>, set_load<PSET_LOG2PS>, nullptr};
    win_prefsets[PSET_TXT2PS] = {set_defaults<PSET_TXT2PS>, set_load<PSET_TXT2PS>, nullptr};
    set_calls.clear();
    win_prefdefaults();
    EXPECT_EQ(set_calls, (std::vector<std::string>{"d2", "d3", "d4", "d8", "d9"}));
    set_calls.clear();
    win_prefreset();  // PostScript before the bitmap export
    EXPECT_EQ(set_calls, (std::vector<std::string>{"d2", "d4", "d3", "d8", "d9"}));
    EXPECT_EQ(get("set_w", "scheme"), "s2color");
    set_calls.clear();
    win_prefload();  // its own order: text before log
    EXPECT_EQ(set_calls, (std::vector<std::string>{"l2:gprinter", "l4:", "l3:", "l9:trtxt2ps", "l8:trlog2ps"}));
    for (auto& s : win_prefsets)
        s = {};
    // The scroll-back size and label position are kept in range.
    win_regput("global", "scrollbufsize", "9999");
    win_regput("global", "vlblpos", "12");
    win_prefload();
    EXPECT_EQ(settings.scrollbufsize, 32000);
    EXPECT_EQ(settings.varlabelpos, 12);
}

TEST_F(FrontendTest, ProxySettingsAndPasswordRoundTrip)
{
    settings.httpproxy = true;
    settings.httpproxyport = 3128;
    settings.httpproxyhost = "proxy.example.org";
    settings.httpproxyauth = true;
    settings.httpproxyuser = "ann";
    settings.httpproxypw = "s3cret pass";
    win_prefsave();
    const std::string stored = get("Network", "httpproxypw");
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_EQ(store_text().find("s3cret"), std::string::npos);  // never in clear
    EXPECT_EQ(stored.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(stored.size(), 2 * (12 + 11 + 16));
    EXPECT_EQ(mode_of(dir + "/cfg/key"), 0600u);
    settings = settings_state{};
    win_loadproxy();
    EXPECT_TRUE(settings.httpproxy);
    EXPECT_EQ(settings.httpproxyport, 3128);
    EXPECT_EQ(settings.httpproxyhost, "proxy.example.org");
    EXPECT_TRUE(settings.httpproxyauth);
    EXPECT_EQ(settings.httpproxyuser, "ann");
    EXPECT_EQ(settings.httpproxypw, "s3cret pass");
    // Each save protects afresh: the stored form changes, the password not.
    win_prefsave();
    EXPECT_NE(get("Network", "httpproxypw"), stored);
    // A long password (beyond the old 79 characters) is kept too.
    settings.httpproxypw = std::string(200, 'p');
    win_prefsave();
    settings.httpproxypw.clear();
    win_loadproxy();
    EXPECT_EQ(settings.httpproxypw, std::string(200, 'p'));
}

TEST_F(FrontendTest, StoredPasswordForms)
{
    const unsigned char filler[4] = {0x12, 0x34, 0x56, 0x78};
    const std::string legacy = win_scramblepw("old secret", filler);
    // The older form is read ...
    struct form_case {
        std::string stored;
        std::string password;
    };
    std::string upper = legacy;
    for (char& c : upper)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    std::string broken = legacy;
    broken[broken.size() - 1] = broken.back() == '0' ? '1' : '0';  // the final zero is gone
    const std::vector<form_case> cases = {
        {legacy, "old secret"},
        {upper, ""},  // an upper-case hex digit: unreadable
        {"zz", ""},
        {"abc", ""},  // odd length
        {broken, ""},
        {std::string(174, 'a'), ""},  // too long for the older form
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(win_unprotectpw(c.stored), c.password);
    }
    // ... and rewritten protected at the next save.
    win_regput("Network", "httpproxypw", legacy.c_str());
    win_loadproxy();
    EXPECT_EQ(settings.httpproxypw, "old secret");
    win_prefsave();
    const std::string now = get("Network", "httpproxypw");
    EXPECT_NE(now, legacy);
    EXPECT_EQ(win_unprotectpw(now), "old secret");
    // Without the key the protected form reads as empty.
    std::filesystem::remove(dir + "/cfg/key");
    EXPECT_EQ(win_unprotectpw(now), "");
}

// The key is taken only from a regular file of the user's own in a store
// folder no one else can write: a link under its name (even to a file of
// the user's), or a key in a folder open to others, protects nothing, and
// the file the link leads to is left as it was.
TEST_F(FrontendTest, KeyOnlyFromTheUsersOwnFile)
{
    const std::string cfg = dir + "/cfg", elsewhere = dir + "/elsewhere";
    const std::string known(32, 'k');  // a key someone else knows
    struct key_case {
        const char* what;
        bool link;
        unsigned folder_mode;
    };
    const std::vector<key_case> cases = {
        {"a link to a file of the user's", true, 0700},
        {"a key in a folder open to others", false, 0777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(cfg);
        std::filesystem::remove_all(elsewhere);
        std::filesystem::create_directories(cfg);
        std::filesystem::create_directories(elsewhere);
        const std::string keyfile = c.link ? elsewhere + "/k" : cfg + "/key";
        std::ofstream(keyfile) << known;
        ::chmod(keyfile.c_str(), 0600);
        if (c.link)
            std::filesystem::create_symlink(keyfile, cfg + "/key");
        ::chmod(cfg.c_str(), c.folder_mode);
        std::string stored;
        EXPECT_FALSE(win_protectpw("s3cret", stored));
        std::ifstream in(keyfile);
        std::stringstream now;
        now << in.rdbuf();
        EXPECT_EQ(now.str(), known);
    }
}

TEST(Preferences, PermanentSettingHoldsInASecondRun)
{
    zdriver first;
    first.step([&] { first.submit("set reventries 60, permanently"); });
    first.step([&] { first.submit("exit, clear"); });
    EXPECT_EQ(first.run(), 0);
    zdriver::options o;
    o.config_dir = first.config_dir();
    zdriver second(o);
    second.step([&] { second.submit("query"); });
    second.step([&] {
        EXPECT_TRUE(second.results_contain("reventries")) << second.results_text();
        bool found = false;
        for (const auto& l : second.results())
            if (l.find("reventries") != std::string::npos)
                found = l.find("60") != std::string::npos;
        EXPECT_TRUE(found) << second.results_text();
        second.submit("exit, clear");
    });
    EXPECT_EQ(second.run(), 0);
}

TEST(Preferences, ExitFromAMinimisedFrameSavesNothing)
{
    zdriver d;
    d.step([&] {
        pal_showwindow(win_state.frame, SW_MINIMIZE);
        d.submit("exit, clear");
    });
    d.finally([&] { EXPECT_EQ(d.setting("Overall", "Prefsave"), ""); });
    d.run();
    zdriver e;
    e.step([&] { e.submit("exit, clear"); });
    e.finally([&] {
        EXPECT_EQ(e.setting("Overall", "Prefsave"), "yes");
        EXPECT_EQ(e.setting("Zanto", "TextWin").empty(), false);
    });
    e.run();
}

}  // namespace
