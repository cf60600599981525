// System values c(): the lookup, its text form, and the three readers that go
// through it (expressions, macro expansion, creturn).  Expected values come
// from the definitions: the IEEE limits written as hexadecimal literals, the
// settings as set here.
#include <string>
#include <vector>

#include "data/data_fixture.h"
#include "expr/expr_test_util.h"
#include "set_private.h"
#include "zanto/core_cmd/install.h"
#include "zanto/lang/install.h"
#include "zanto/lang/macros.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/expr/rng.h"
#include "zanto/core_cmd/setcmd.h"

namespace {

using exprtest::num;
using exprtest::str;

// Sets up a data store with the language and core commands installed, then checks that one lookup,
// set_cval, feeds each reader of c() values. set_cval answers 1 for a number, 2 for a text and 0
// for an unknown name, and set_cvaltext turns the result into text of limited room. Expressions,
// macro expansion and creturn are tested on top of that, each with its own treatment of unknown
// names and long texts. The tests change the global settings freely, because the fixture saves and
// restores the whole record.
class CValues : public DataStore {
protected:
    void SetUp() override
    {
        DataStore::SetUp();
        zanto_install_lang();
        zanto_install_core_cmd();
        // Taken after the installs, so whatever they put into the settings is part of what
        // TearDown restores.
        saved_ = settings;
        // The version is held in hundredths: 820 reads as 8.2.
        interp_state.version = 820;
    }
    void TearDown() override
    {
        settings = saved_;
        DataStore::TearDown();
    }
    static std::string text(const char* name, std::size_t size = 20)
    {
        // Filled with 'x' so that a missing terminator or an untouched buffer shows up in the
        // comparison instead of passing as an empty text.
        std::vector<char> buf(size, 'x');
        set_cvaltext(name, buf.data(), size);
        return buf.data();
    }
    settings_state saved_;
};

TEST_F(CValues, KindsAndNumbers)
{
    ASSERT_EQ(var_add("x", DS_FLOAT), 0);
    // The type 7 is a string of 7 bytes; with the 4 of the float this makes the expected width of
    // 11.
    ASSERT_EQ(var_add("s", 7), 0);
    set_obs(4);
    struct {
        const char* name;
        double want;
    } numbers[] = {
        {"N", 4},
        {"k", 2},
        {"width", 4 + 7},
        {"pi", 3.141592653589793},
        {"maxbyte", 100},
        {"minbyte", -127},
        {"maxint", 32740},
        {"minlong", -2147483647},
        {"maxlong", 2147483620},
        {"maxdouble", 0x1.fffffffffffffp+1022},
        {"mindouble", -0x1.fffffffffffffp+1022},
        {"epsdouble", 0x1p-52},
        {"maxfloat", 0x1.fffffep+126},
        {"epsfloat", 0x1p-23},
        {"zanto_version", 8.2},
        {"version", 8.2},
        {"maxvar", 2048},
        {"matsize", 40},
        {"max_matsize", 800},
        {"min_matsize", 10},
        {"namelen", 32},
        {"tokenlen", 504},
        {"linesize", 79},
        {"pollrate", 100},
        {"polltime", 10},
        {"tracedepth", 32000},
        {"tol_0", 1e-19},
        {"tol_r", 1},
        {"httpproxyport", 8080},
        {"XL", 0},
    };
    for (const auto& c : numbers) {
        // Starts at -1 because some expected values are 0, which an untouched variable would
        // otherwise match.
        double v = -1;
        std::string t;
        EXPECT_EQ(set_cval(c.name, &t, &v), 1) << c.name;
        // Compared exactly, with no tolerance, so the limits must match to the last bit.
        EXPECT_EQ(v, c.want) << c.name;
    }
    struct {
        const char* name;
        const char* want;
    } texts[] = {
        {"dirsep", "/"},
        {"byteorder", "lohi"},
        {"more", "on"},
        {"rmsg", "off"},
        {"dp", "period"},
        {"logtype", "qtx"},
        {"type", "float"},
        {"searchdefault", "local"},
        {"printcolor", "automatic"},
        {"charset", "latin1"},
        {"scheme", "s2color"},
        {"varwindow", "nofloat"},
        {"helpcolor", "off"},
        {"httpproxypw", ""},
        {"varabbrev", "on"},
        {"Wdays", "Sun Mon Tue Wed Thu Fri Sat"},
    };
    for (const auto& c : texts) {
        double v = 0;
        // The "?" must be overwritten even where the expected text is empty, as for httpproxypw.
        std::string t = "?";
        EXPECT_EQ(set_cval(c.name, &t, &v), 2) << c.name;
        EXPECT_EQ(t, c.want) << c.name;
    }
    // Not c() names: case matters, smalldlg belongs to another platform
    // family, settings without a c() name, and names outside "A" to "x".
    for (const char* name : {"n", "smalldlg", "beep", "sortseed", "output", "zzz", "", "~x", "jitterseed"}) {
        std::string t;
        double v = 0;
        EXPECT_EQ(set_cval(name, &t, &v), 0) << name;
    }
}

TEST_F(CValues, SettingsAsTheyChange)
{
    settings.more = 5;  // the old numeric form: paging stays on, c(more) is "off"
    EXPECT_EQ(text("more"), "off");
    settings.polltime = 37;
    settings.pollrate = 12;
    EXPECT_EQ(text("polltime"), "37");
    EXPECT_EQ(text("pollrate"), "12");
    settings.httpproxypw = "12345";
    // A single star whatever the length, so the text does not give away that the password has five
    // characters.
    EXPECT_EQ(text("httpproxypw"), "*");
    settings.tracehilite = "foo";
    settings.tracehilite_word = true;
    EXPECT_EQ(text("tracehilite"), "foo, word");
    settings.trace_base = 3;
    settings.trace_limit = 5;
    // The depth is what remains above the base level: 5 - 3 = 2.
    EXPECT_EQ(text("tracedepth"), "2");
    interp_state.version = 700;
    EXPECT_EQ(text("version"), "7");
    interp_state.version = 820;
    // A directory ending in a backslash ends in a slash.
    std::snprintf(interp_state.sysdir_base, sizeof interp_state.sysdir_base, "%s", "/opt/base\\");
    EXPECT_EQ(text("sysdir_base", 200), "/opt/base/");
    // Emptied again because interp_state is not part of the settings that TearDown restores.
    interp_state.sysdir_base[0] = '\0';
}

TEST_F(CValues, TextIsCutToItsRoomUnlessTheRoomIsTheMacroLength)
{
    // A room of 20 holds 19 characters and the terminator: 17 of the text and the two periods that
    // mark the cut.
    EXPECT_EQ(text("Weekdays"), "Sunday Monday Tue..");
    EXPECT_EQ(text("Weekdays", 200), "Sunday Monday Tuesday Wednesday Thursday Friday Saturday");
    EXPECT_EQ(text("maxdouble"), "8.9884656743e+307");  // "%18.0g"
    EXPECT_EQ(text("nosuch"), "");
    // A room of exactly mac_macrolen() selects the uncut form, so the buffer must have that size
    // and not merely be large.
    std::vector<char> whole(mac_macrolen(), 'x');
    set_cvaltext("Months", whole.data(), whole.size());
    EXPECT_STREQ(whole.data(), "January February March April May June July August September October November December");
    // Numbers are written with a period whatever `set dp` says.
    settings.dp_comma = true;
    EXPECT_EQ(text("pi"), "3.141592653589793");
}

TEST_F(CValues, ExpressionsFoldTheValue)
{
    ASSERT_EQ(var_add("x", DS_FLOAT), 0);
    set_obs(4);
    exprtest::version_guard v(820);
    EXPECT_EQ(num("c(N)"), 4);
    EXPECT_EQ(num("c(k)"), 1);
    EXPECT_EQ(num("c(linesize) > 0"), 1);
    EXPECT_EQ(num("c(pi)"), 3.141592653589793);
    EXPECT_EQ(num("c(maxbyte)"), 100);
    EXPECT_EQ(str("c(dirsep)"), "/");
    EXPECT_EQ(str("c(Wdays)"), "Sun Mon Tue Wed Thu Fri Sat");
    // Puts the generator into a known state, so that c(seed) and rng_statetext describe the same
    // one.
    rng_state = rng_default_state;
    EXPECT_EQ(str("c(seed)"), rng_statetext());
    for (const char* bad : {"c(a,b)", "c(smalldlg)", "c(zzz)"}) {
        exprtest::compiled c = exprtest::compile(bad);
        // An unknown name or a second argument already fails at compile time, since the value is
        // folded there and not looked up when the expression runs.
        EXPECT_EQ(c.rc, 133) << bad;
    }
    EXPECT_NE(exprtest::compile("c(smalldlg)").msg.find("c(smalldlg) undefined"), std::string::npos);
}

TEST_F(CValues, MacroExpansionKeepsTheWholeTextWithAPeriod)
{
    settings.linesize = 100;
    settings.dp_comma = true;
    std::vector<char> buf(mac_conslen(), '\0');
    const std::string line = "`c(linesize)'|`c( pi )'|`c(nosuch)'|`c(Months)'";
    // copy writes no terminator; the buffer was filled with zeros, which supplies it. The line is
    // then expanded in place, so the buffer needs room for the result as well.
    line.copy(buf.data(), line.size());
    ASSERT_EQ(mac_expand_line(buf.data(), buf.size()), 0);
    // The unknown name leaves nothing between its bars and is no error, blanks inside the
    // parentheses are ignored, and the month names arrive uncut.
    EXPECT_STREQ(buf.data(),
                 "100|3.141592653589793||January February March April May June July August September October "
                 "November December");
}

TEST_F(CValues, CreturnLinesLineUpTheirParentheses)
{
    out_capture cap(120);
    creturn_line("Weekdays", nullptr);
    creturn_line("N", "a note");
    creturn_line("nosuch", "never shown");
    const std::vector<std::string>& l = cap.lines();
    // Three calls give two lines: an unknown name prints nothing, not even its note.
    ASSERT_EQ(l.size(), 2u) << cap.text();
    EXPECT_EQ(l[0], "            c(Weekdays) = \"Sunday Monday Tue..\"");
    // 19 blanks and the 4 characters of c(N) end at column 23, as do 12 blanks and the 11 of
    // c(Weekdays) above.
    const std::string head = std::string(19, ' ') + "c(N) = 0";
    EXPECT_EQ(l[1], head + std::string(53 - head.size(), ' ') + "(a note)");  // the note at column 54
}

TEST_F(CValues, CreturnTakesOnlyList)
{
    for (const char* args : {"", "lis x", "all"}) {
        out_capture cap;
        tok_begin(args);
        EXPECT_EQ(cmd_creturn(0), 198) << args;
    }
    out_capture cap(120);
    // One letter is enough for list, whereas "lis x" above fails because something follows the
    // word.
    tok_begin("l");
    EXPECT_EQ(cmd_creturn(0), 0);
    const std::string t = cap.text();
    EXPECT_NE(t.find("System values"), std::string::npos);
    EXPECT_NE(t.find("c(Weekdays) = \"Sunday Monday Tue..\""), std::string::npos);
    EXPECT_EQ(t.find("Debug settings"), std::string::npos);
    settings.debug = true;
    // Drops the first listing, so the searches below can only match the one printed with debug on.
    cap.clear();
    tok_begin("list");
    EXPECT_EQ(cmd_creturn(0), 0);
    EXPECT_NE(cap.text().find("Debug settings"), std::string::npos);
    EXPECT_NE(cap.text().find("c(tol_0) = 1.00000000000e-19"), std::string::npos) << cap.text();
}

}  // namespace
