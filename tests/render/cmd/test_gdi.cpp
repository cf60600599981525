// The gdi command run line by line in-process: what each subcommand records
// (seen live by a recording device and again when the stream is replayed
// into it), the registers read back by gdi(name), the messages and return
// codes of bad lines, and the plotting of a serset's observations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cls_private.h"
#include "render/render_fixture.h"
#include "zanto/classes/classes.h"
#include "zanto/data/dataset.h"
#include "zanto/render/gdev.h"
#include "zanto/render/gdi.h"
#include "zanto/render_cmd/gdi_cmd.h"
#include "zanto/render/install.h"
#include "zanto/render_cmd/install.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/lang/results.h"
#include "zanto/graph/serset.h"

namespace {

using rtest::RecordingDevice;

// Checks a graph command by comparing text: a line is run, the records it causes reach a recording
// device, and those are turned into strings such as "50 2 -2", a code followed by its arguments.
// The Gdi fixture supplies the pieces, with gdi() running a line and keeping its messages, begin()
// starting a graph under observation, seen() handing over the new records and replayed() reading
// the stream again. Tests share global state, namely registers, sersets, class objects and the
// interpreter's line, so the fixture resets or restores it around them. The last test compares
// drawn pixels instead of records.
std::string line_of(const RecordingDevice::Call& c)
{
    return c.args.empty() ? std::to_string(c.code) : std::to_string(c.code) + " " + c.args;
}

class Gdi : public rtest::RenderTest {
protected:
    static void SetUpTestSuite()
    {
        // The static flag keeps the installs to one run per process, even if the suite is set up
        // again. It is set last, so a failed ds_startmem leaves it false.
        static bool started = false;
        if (!started) {
            ASSERT_EQ(ds_startmem(), 0);
            cls_install();
            zanto_install_render();
            zanto_install_render_cmd();
            started = true;
        }
    }
    void SetUp() override
    {
        RenderTest::SetUp();
        // The interpreter is lent this string's own storage, so line_ must not be resized until
        // TearDown has put the saved pointer back.
        line_.assign(mac_conslen(), '\0');
        saved_line_ = interp_state.line;
        saved_cap_ = interp_state.line_cap;
        interp_state.line = line_.data();
        interp_state.line_cap = line_.size();
        cls_reset();
        ser_dropall();
        res_r_clear();
    }
    void TearDown() override
    {
        ser_dropall();
        cls_reset();
        // Put back before the fixture is destroyed, because line_ and its storage go with it.
        interp_state.line = saved_line_;
        interp_state.line_cap = saved_cap_;
        RenderTest::TearDown();
    }

    // One gdi line (the text after the command word); its messages go to printed.
    int gdi(const std::string& text)
    {
        // cmd_gdi receives no text and reads the line through the tokenizer, so the string is held
        // in a member that outlives the call.
        text_ = text;
        out_capture cap;
        prs_spec_reset();
        tok_begin(text_.c_str());
        const int rc = cmd_gdi(0);
        // Replaced on each call, so a failure message that streams printed shows the output of the
        // latest line and not of earlier ones.
        printed = cap.text();
        return rc;
    }

    // A 6 x 4 graph begun, then the recording device registered, so that it
    // sees only what the lines after init record.
    void begin(const char* init = "init 6 4 255 255 255")
    {
        // Registered first, so that it sees the end record before the graph
        // object's device, which stops there.
        ASSERT_GE(grec_devregister(RecordingDevice::callback, &dev), 0);
        ASSERT_EQ(gdi(init), 0) << printed;
        // Drops what init itself recorded, so the first seen() of a test starts with that test's
        // own lines.
        dev.calls.clear();
    }

    // What the device saw since begin (or the last clear), one line per record.
    std::vector<std::string> seen()
    {
        std::vector<std::string> out;
        for (const auto& c : dev.calls)
            out.push_back(line_of(c));
        // Emptying the log makes each call report just the records added since the previous one.
        dev.calls.clear();
        return out;
    }

    // The whole graph replayed from its stream into a fresh recording device.
    std::vector<std::string> replayed()
    {
        // A separate device with an empty log keeps the replay apart from whatever dev saw live.
        RecordingDevice d;
        grec_devclear();
        grec_replay(grwin_current, stream(), RecordingDevice::callback, &d, false);
        std::vector<std::string> out;
        for (const auto& c : d.calls)
            out.push_back(line_of(c));
        return out;
    }

    // A current serset of numeric double variables, one row per vector.
    static int make_serset(int nvars, const std::vector<std::vector<double>>& rows)
    {
        // The order matters: the variables are declared before ser_new, rows are appended after
        // it, and the minima and maxima are finished once the last row is in. The new serset is
        // left as the current one, which is why some tests deselect it afterwards.
        if (int rc = ser_reset())
            return rc;
        // Variables are numbered from 0 here and in ser_putnum, but from 1 on a gdi line: "scatter
        // id 1 2" plots v0 against v1.
        for (int v = 0; v < nvars; ++v)
            ser_addvar(("v" + std::to_string(v)).c_str(), DS_DOUBLE, "%9.0g");
        if (int rc = ser_new())
            return rc;
        for (const auto& r : rows) {
            unsigned char* rec = ser_append();
            if (!rec)
                return 1;
            // at() throws if a row has fewer values than nvars, instead of reading past its end.
            for (int v = 0; v < nvars; ++v)
                ser_putnum(r.at(std::size_t(v)), rec, v);
        }
        ser_finishminmax();
        int id = -1;
        ser_curid(&id);
        return ser_flush(true) ? -1 : id;
    }

    // A global instance of a new class with string members.
    static cls_h object_with(const char* global, const std::vector<std::pair<const char*, const char*>>& members)
    {
        cls_h ct = CLS_NULL, inst = CLS_NULL;
        // The class is called "c" plus the global's name, and its members are declared before the
        // instance is made from it. EXPECT is used since ASSERT cannot return from a function that
        // yields a value.
        EXPECT_EQ(cls_newclasstype(&ct, (std::string("c") + global).c_str()), 0);
        for (auto [m, v] : members) {
            cls_h value = CLS_NULL, key = CLS_NULL;
            EXPECT_EQ(cls_newstr(&value, nullptr, v), 0);
            EXPECT_EQ(cls_declmember(&key, ct, value, m, false), 0);
        }
        EXPECT_EQ(cls_newglobal(&inst, global, (std::string("c") + global).c_str(), false), 0);
        return inst;
    }

    RecordingDevice dev;
    std::string printed;

private:
    std::string text_, line_;
    char* saved_line_ = nullptr;
    std::size_t saved_cap_ = 0;
};

TEST_F(Gdi, InitSizesTheGraphAndTheRegistersReadBack)
{
    ASSERT_EQ(gdi("init 6 4 255 255 255"), 0) << printed;
    char line[200];
    // The width takes the full 32000 units and the height follows the shape: 32000 * 4 / 6 =
    // 21333. An unknown name such as nonesuch expands to nothing, which leaves the two bars side
    // by side.
    std::strcpy(line, "`gdi(xmetric)' `gdi(ymetric)'|`gdi(xtransform)'|`gdi(nonesuch)'|`gdi(xsize)'");
    ASSERT_EQ(mac_expand_line(line, sizeof line), 0);
    EXPECT_STREQ(line, "32000 21333|linear||6");
    ASSERT_EQ(gdi("xtransform = ln"), 0);
    // The value is an expression, so 2/8 is worked out before it is stored and reads back as .25.
    ASSERT_EQ(gdi("xbeta = 2/8"), 0);
    char out[64];
    gdi_value("xtransform", out, sizeof out);
    EXPECT_STREQ(out, "ln");
    gdi_value("xbeta", out, sizeof out);
    EXPECT_STREQ(out, ".25");
    gdi_value("newjitterseed", out, sizeof out);
    const long seed = std::strtol(out, nullptr, 10);
    // A fresh seed must be odd and lie between 10001 and 999999.
    EXPECT_TRUE(seed >= 10001 && seed <= 999999 && seed % 2 == 1) << out;

    struct Case {
        const char* line;
        int rc;
        const char* message;
    };
    const Case bad[] = {
        {"init 30 4 0 0 0", 198, "xsize must be between 1.000 and 20.000"},
        {"init 6 0.5 0 0 0", 198, "ysize must be between 1.000 and 20.000"},
        {"init 6 4 0 0 0, nosuch", 198, "option nosuch not allowed"},
        {"init 6 . 0 0 0", 198, "invalid syntax"},
        {"init 6 4 0 0", 198, "invalid syntax"},
    };
    for (const Case& c : bad) {
        EXPECT_EQ(gdi(c.line), c.rc) << c.line;
        EXPECT_NE(printed.find(c.message), std::string::npos) << c.line << ": " << printed;
    }
    // A refused init leaves the graph as it was.
    gdi_value("xmetric", out, sizeof out);
    // 32000 is the width metric of the 6 by 4 graph set up at the start of the test.
    EXPECT_STREQ(out, "32000");
}

TEST_F(Gdi, SubcommandsRecordTheirValues)
{
    struct Case {
        const char* line;
        int rc;
        // An empty list means that nothing may be recorded. It goes with refused lines, but also
        // with accepted lines that draw nothing, such as a move to a missing position or a
        // rectangle of zero width.
        std::vector<std::string> records;
    };
    // The expected values show the conversions. Angles are kept in tenths of a degree, so 45
    // becomes 450. Positions round halves upward, so 1.5 gives 2 and -2.5 gives -2, and are
    // clamped to the short range, so 1e9 gives 32767. Patterns count from 0, so pattern10 is
    // stored as 9. A single blank after the coordinates of text is a separator and a second one
    // belongs to the string, hence the length 11 for " two blanks".
    const Case cases[] = {
        {"textangle = 45", 0, {"148 12 450"}},
        {"textangle = 400", 198, {}},
        {"textangle = -360", 0, {"148 12 -3600"}},
        {"symbol = s", 101, {}},
        {"symbol = sq", 0, {"148 1 2"}},
        {"symbol = pl", 0, {"148 1 10"}},
        {"symbol = x", 0, {"148 1 11"}},
        {"symbol = oldd", 101, {}},
        {"symbol = olddi", 0, {"148 1 5"}},
        {"symbol = none extra", 101, {}},
        {"nonesuch 1 2", 199, {}},
        {"lined = 1", 199, {}},
        {"moveto . 5", 0, {}},
        {"lineto 3 .a", 0, {}},
        {"rectangle 0 0 0 10", 0, {}},
        {"rectangle 0 0 5 10", 0, {"51 0 0 5 10"}},
        {"line 1 2 3 4", 0, {"48 1 2 3 4"}},
        {"moveto 1 2 3", 101, {}},
        {"moveto 1.5 -2.5", 0, {"50 2 -2"}},
        {"moveto 1e9 -1e9", 0, {"50 32767 -32768"}},
        {"linedash", 198, {}},
        {"linedash =", 0, {"148 20 0 0"}},
        {"linedash = 1 1", 0, {"148 20 3 0 2 4 0"}},
        {"linedash = 1 x", 198, {}},
        {"update", 0, {"54"}},
        {"update extra", 101, {}},
        {"shadepattern = pattern10", 0, {"148 8 9"}},
        {"shadepattern = pattern3", 0, {"148 8 2"}},
        {"shadepattern = none", 0, {"148 8 99"}},
        {"shadepattern = back", 101, {}},
        {"shadepattern = background", 0, {"148 8 100"}},
        {"pen = 3 ignored", 0, {"148 3 3"}},
        {"pen = 10", 198, {}},
        {"linergb = 1 2 3", 0, {"148 4 1 2 3"}},
        {"linergb = 1 2 256", 198, {}},
        {"gm_linewidth = 101", 198, {}},
        {"gm_linewidth = 2*3", 0, {"148 23 6"}},
        {"xalpha 5", 198, {}},
        {"xalpha = .", 198, {}},
        {"xalpha = 1/0", 198, {}},
        {"texthalign = cent", 101, {}},
        {"texthalign = right", 0, {"148 13 2"}},
        {"textvalign = baseline", 0, {"148 14 2"}},
        {"scatterline_connect_type = stairstep_up", 0, {"148 21 3"}},
        {"scatterline_connect_missing = yes", 0, {"148 22 1"}},
        {"textfont = \"Sans Serif\"", 0, {"148 31 \"Sans Serif\""}},
        {"ctext {c -(}x{c )-}", 0, {"56 3 \"{x}\""}},
        {"text 10 20  two blanks", 0, {"150 10 20 11 \" two blanks\""}},
        {"text 10 20", 0, {}},
        {"text . 20 x", 0, {}},
        {"sleep 0", 198, {}},
        {"sleep 2.5", 0, {"53 3"}},
        {"pieslice 1 2 3 0 90", 0, {"151 1 2 3 0 90"}},
        {"cpoint", 0, {"55"}},
        {"point 7 8", 0, {"52 7 8"}},
        {"rlineto -1 2", 0, {"57 -1 2"}},
    };
    begin();
    // The lines run in sequence on one graph, so a register set by one row is still set for the
    // rows after it.
    for (const Case& c : cases) {
        EXPECT_EQ(gdi(c.line), c.rc) << c.line << ": " << printed;
        // Also compared for refused lines, which shows that they fail before recording anything.
        EXPECT_EQ(seen(), c.records) << c.line;
        if (c.rc) {
            // A nonzero return code has to come with a message.
            EXPECT_FALSE(printed.empty()) << c.line;
        }
    }
}

TEST_F(Gdi, TransformsAndGeneralSizes)
{
    begin();
    // Positions become value * beta + alpha on their axis, after the ln transform for x. Relative
    // moves leave alpha out: rmoveto 1 1 gives ln(1) * 100 = 0 and 1 * -10 = -10. The gm_ lines
    // use gbeta instead, so gm_rlineto 2.5 -1 gives 10 and -4, while gm_symbolsize = 10 gives 10 *
    // 4 / 2 = 20.
    ASSERT_EQ(gdi("xbeta = 100"), 0);
    ASSERT_EQ(gdi("xalpha = 1000"), 0);
    ASSERT_EQ(gdi("ybeta = -10"), 0);
    ASSERT_EQ(gdi("gbeta = 4"), 0);
    ASSERT_EQ(gdi("xtransform = ln"), 0);
    // Setting the registers may itself record something, so the log is emptied before the cases.
    dev.calls.clear();
    struct Case {
        const char* line;
        std::vector<std::string> records;
    };
    const double ln_zero = std::floor(-749.5 * 100 + 1000 + 0.5);  // -73950
    const Case cases[] = {
        // x: ln(e^2) * 100 + 1000 = 1200; y: 3 * -10
        {"moveto 7.38905609893065 3", {"50 1200 -30"}},
        // a value <= 0 has no logarithm: -749.5, clamped to the short range
        {"moveto 0 1", {ln_zero < -32768 ? "50 -32768 -10" : "50 " + std::to_string(int(ln_zero)) + " -10"}},
        {"rmoveto 1 1", {"58 0 -10"}},
        {"gm_rlineto 2.5 -1", {"57 10 -4"}},
        {"gm_symbolsize = 10", {"148 2 20"}},
        {"gm_jitter = 2", {"148 25 8"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gdi(c.line), 0) << c.line << ": " << printed;
        EXPECT_EQ(seen(), c.records) << c.line;
    }
    // With a small beta the ln of 0 lands inside the range: round(-749.5 * 2 + 10).
    ASSERT_EQ(gdi("xbeta = 2"), 0);
    ASSERT_EQ(gdi("xalpha = 10"), 0);
    dev.calls.clear();
    ASSERT_EQ(gdi("moveto 0 1"), 0);
    EXPECT_EQ(seen(), std::vector<std::string>{"50 -1489 -10"});
    // gm_textsize: graph units to points, 2 * 4 * ysize 4 * 72 / height 21333
    ASSERT_EQ(gdi("gm_textsize = 2"), 0);
    ASSERT_EQ(dev.calls.size(), 1u);
    // Read from the register and not from the record's text; the result is about 0.108 points.
    EXPECT_DOUBLE_EQ(grec_state.textsize, 8.0 * 4 * 72 / 21333);
}

TEST_F(Gdi, ResetregsAndEndRecordInOrder)
{
    begin();
    ASSERT_EQ(gdi("resetregs"), 0);
    // Order counts as well as values, since the whole list is compared, and the replay check below
    // uses it again.
    const std::vector<std::string> expected = {
        "148 16 0",
        "148 17 1",
        "148 18 0",
        "148 19 1",
        "148 24 1",
        "148 29 1",
        "148 30 1",
        "148 25 0",
        "148 26 0",
        "148 27 0 1",
        "148 28 0 1",
        "148 1 255",
        "148 2 167",
        "148 3 1",
        "148 4 255 255 255",
        "148 23 1",
        "148 5",
        "148 21 1",
        "148 22 0",
        "148 10 255 255 255",
        "148 11 12",
        "148 12 0",
        "148 13 0",
        "148 14 0",
        "148 31 \"default\"",
        "148 15",
        "148 6 255 255 255",
        "148 7 100",
        "148 8 99",
        "148 9",
    };
    EXPECT_EQ(seen(), expected);
    EXPECT_EQ(gdi("resetregs now"), 101);
    ASSERT_EQ(gdi("end"), 0);
    // These three records are the entire log since the reset, so the refused "resetregs now" added
    // none.
    EXPECT_EQ(seen(), (std::vector<std::string>{"54", "15", "5001"}));
    // The stream replays to the same records: init's reset, then ours, then
    // update, end and the device's end.
    const std::vector<std::string> all = replayed();
    // Two resets of 30 records and the three closing ones make at least 63. The check also keeps
    // the iterator arithmetic below inside the vector.
    ASSERT_GE(all.size(), 2 * expected.size() + 3);
    EXPECT_EQ(std::vector<std::string>(all.end() - 3 - std::ptrdiff_t(expected.size()), all.end() - 3), expected);
    EXPECT_EQ(std::vector<std::string>(all.end() - 3, all.end()), (std::vector<std::string>{"54", "15", "5001"}));
}

TEST_F(Gdi, InitEmptiesTheLiveMarkerUnlessLive)
{
    // Sets up the marker that gdi_curgraph looks for: a global object whose current_graph member
    // holds a name.
    object_with("_Gr_Global", {{"current_graph", "Graph"}});
    EXPECT_TRUE(gdi_curgraph());
    ASSERT_EQ(gdi("init 6 4 255 255 255, live"), 0) << printed;
    EXPECT_TRUE(gdi_curgraph());
    ASSERT_EQ(gdi("end"), 0);
    ASSERT_EQ(gdi("init 6 4 255 255 255"), 0) << printed;
    EXPECT_FALSE(gdi_curgraph());
    // The member still exists after a plain init; its text has become empty.
    EXPECT_STREQ(cls_getstr(cls_objbyname("_Gr_Global.current_graph")), "");
    ASSERT_EQ(gdi("end"), 0);
}

// r(name) as the macro expander reads it.
double r_value(const char* name)
{
    // The macro reference is expanded in place, so the number overwrites it in the same buffer. A
    // failed expansion gives -1.
    char line[100];
    std::snprintf(line, sizeof line, "`r(%s)'", name);
    if (mac_expand_line(line, sizeof line))
        return -1;
    return std::strtod(line, nullptr);
}

TEST_F(Gdi, NatscaleLeavesTheScaleInR)
{
    struct Case {
        const char* line;
        double n, min, max, delta;
    };
    // n counts the ticks with both ends included: (100 - 0) / 20 + 1 = 6 for the first row and (8
    // - 3) / 5 + 1 = 2 for the second.
    const Case cases[] = {
        {"natscale 0 97 5", 6, 0, 100, 20},
        {"natscale 3 8 1", 2, 3, 8, 5},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(gdi(c.line), 0) << c.line << printed;
        EXPECT_EQ(r_value("n"), c.n) << c.line;
        EXPECT_EQ(r_value("min"), c.min) << c.line;
        EXPECT_EQ(r_value("max"), c.max) << c.line;
        EXPECT_EQ(r_value("delta"), c.delta) << c.line;
    }
    EXPECT_EQ(gdi("natscale 0 1"), 198);
}

// ---- Plotting ---------------------------------------------------------------------------

TEST_F(Gdi, ScatterlineConnectsAsTheRegistersSay)
{
    const int id = make_serset(2, {{0, 0}, {10, 5}});
    ASSERT_GE(id, 0);
    // The third x, 1.5, is smaller than the 2 before it, so the ascending style has to lift the
    // pen there and start a new piece.
    const int asc = make_serset(2, {{1, 1}, {2, 2}, {1.5, 3}, {3, 4}});
    const double miss = DS_MISSING;
    const int gap = make_serset(2, {{1, 1}, {2, miss}, {3, 3}});
    ASSERT_GE(gap, 0);
    // With no serset current, the loop can check that scatterline selects the one it plots and
    // then puts back the earlier state.
    ser_select(-1);
    struct Case {
        const char* type;
        const char* missing;
        int serset;
        std::vector<std::string> records;
    };
    // In the records 50 moves and 49 draws. From (0,0) to (10,5), stairstep goes across first
    // through (10,0) and stairstep_up goes up first through (0,5). The point with a missing y is
    // skipped either way: "no" breaks the line there and "yes" joins its neighbours.
    const Case cases[] = {
        {"direct", "no", id, {"50 0 0", "49 10 5"}},
        {"stairstep", "no", id, {"50 0 0", "49 10 0", "49 10 5"}},
        {"stairstep_up", "no", id, {"50 0 0", "49 0 5", "49 10 5"}},
        {"ascending", "no", asc, {"50 1 1", "49 2 2", "50 1 3", "49 3 4"}},
        {"direct", "no", gap, {"50 1 1", "50 3 3"}},
        {"direct", "yes", gap, {"50 1 1", "49 3 3"}},
    };
    begin();
    for (const Case& c : cases) {
        ASSERT_EQ(gdi(std::string("scatterline_connect_type = ") + c.type), 0);
        ASSERT_EQ(gdi(std::string("scatterline_connect_missing = ") + c.missing), 0);
        dev.calls.clear();
        ASSERT_EQ(gdi("scatterline " + std::to_string(c.serset) + " 1 2"), 0) << printed;
        EXPECT_EQ(seen(), c.records) << c.type << " " << c.missing;
        EXPECT_EQ(ser_curid(), -1);  // the current serset is left as it was
    }
    // Graph positions are truncated, not rounded.
    const int frac = make_serset(2, {{1.9, -1.9}});
    ASSERT_EQ(gdi("scatter " + std::to_string(frac) + " 1 2"), 0);
    EXPECT_EQ(seen(), std::vector<std::string>{"52 1 -1"});
    // make_serset left frac current, and the plot must not change that.
    EXPECT_EQ(ser_curid(), frac);
    EXPECT_EQ(gdi("scatter 1 1 2 3"), 101);
}

TEST_F(Gdi, ScatterweightValuesAndLabels)
{
    const double miss = DS_MISSING;
    // x, y, weight, value
    const int id = make_serset(4, {{1, 1, 4, -3}, {2, 2, -1, 0.5}, {3, 3, 9, miss + 2 * 0.0}, {4, 4, 1, 7}});
    ASSERT_GE(id, 0);
    begin();
    ASSERT_EQ(gdi("symbolsize = 166"), 0);
    dev.calls.clear();
    ASSERT_EQ(gdi("scatterweight " + std::to_string(id) + " 1 2 3 1"), 0) << printed;
    // The symbol size grows with the square root of the weight: weight 4 gives 166 * 2 = 332 and
    // weight 9 gives 166 * 3 = 498. The point with weight -1 is left out.
    EXPECT_EQ(seen(), (std::vector<std::string>{"61 1 1 332", "61 3 3 498", "61 4 4 166"}));

    ASSERT_EQ(gdi("scattervalue " + std::to_string(id) + " 1 2 4 %5.1f"), 0) << printed;
    // The padding from the width 5 is trimmed, so -3 is written as "-3.0" with length 4, and a
    // missing value is drawn as a single dot.
    EXPECT_EQ(seen(), (std::vector<std::string>{"150 1 1 4 \"-3.0\"", "150 2 2 3 \"0.5\"", "150 3 3 1 \".\"",
                                                "150 4 4 3 \"7.0\""}));
    struct Bad {
        const char* args;
        int rc;
    };
    // The codes separate the causes: 120 for an unusable format, 101 for extra text after a good
    // one, and 111 for variable 9 in a serset that has four.
    const Bad bad[] = {
        {" 1 2 3 abc", 120}, {" 1 2 3 %s", 120}, {" 1 2 3 %9.2q", 120}, {" 1 2 3 %9.2f x", 101}, {" 1 2 9", 111}};
    for (const Bad& b : bad) {
        EXPECT_EQ(gdi("scattervalue " + std::to_string(id) + b.args), b.rc) << b.args;
        EXPECT_TRUE(seen().empty());
    }
    EXPECT_EQ(gdi("scattervalue 999 1 2 3"), 111);

    // Value labels are members of an object: -3 is __D_N3, 7 is __D_7; the
    // missing value looks up __D_M., which no member can be named, and 0.5
    // looks up the absent __D_0: neither draws anything.
    const cls_h obj = object_with("labels", {{"__D_N3", "minus three"}, {"__D_7", "seven"}});
    // The object is registered before its key text is asked for, since the command line can name
    // it just by that text.
    ASSERT_EQ(cls_registerkey(obj), 0);
    char key[64];
    cls_keytext(key, sizeof key, obj);
    ASSERT_EQ(gdi("scatterlabel " + std::to_string(id) + " 1 2 4 " + key), 0) << printed;
    EXPECT_EQ(seen(), (std::vector<std::string>{"150 1 1 11 \"minus three\"", "150 4 4 5 \"seven\""}));
    // Leaving out the key gives 100, while a key that leads to no object gives 4009.
    EXPECT_EQ(gdi("scatterlabel " + std::to_string(id) + " 1 2 4"), 100);
    EXPECT_EQ(gdi("scatterlabel " + std::to_string(id) + " 1 2 4 __key(ffff)"), 4009);
}

TEST_F(Gdi, JitteredPointsStayInBoundsAndRepeatFromASeed)
{
    // Fifty copies of one point: any spread in the output must come from the jitter and not from
    // the data.
    std::vector<std::vector<double>> rows(50, {5, 5});
    const int id = make_serset(2, rows);
    ASSERT_GE(id, 0);
    begin();
    // Sets the seed and the other registers it depends on every time, so that a second run starts
    // from the same state as the first.
    auto run = [&] {
        EXPECT_EQ(gdi("jitterseed = 12345"), 0);
        EXPECT_EQ(gdi("xbounds = 4 6"), 0);
        EXPECT_EQ(gdi("ybounds = 4.5 5.5"), 0);
        EXPECT_EQ(gdi("xbeta = 100"), 0);
        EXPECT_EQ(gdi("ybeta = 100"), 0);
        EXPECT_EQ(gdi("gm_jitter = 400"), 0);
        dev.calls.clear();
        EXPECT_EQ(gdi("scatter " + std::to_string(id) + " 1 2"), 0);
        return seen();
    };
    const std::vector<std::string> first = run();
    ASSERT_EQ(first.size(), 50u);
    EXPECT_NE(grec_state.jitterseed, 12345);  // advanced in place
    bool moved = false;
    for (const std::string& r : first) {
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(r.c_str(), "52 %d %d", &x, &y), 2) << r;
        // The bounds are in data units and scale by the beta of 100: x from 4 to 6 becomes 400 to
        // 600, and y from 4.5 to 5.5 becomes 450 to 550. Without jitter each point would be at
        // 500, 500.
        EXPECT_TRUE(x >= 400 && x <= 600 && y >= 450 && y <= 550) << r;
        moved = moved || x != 500 || y != 500;
    }
    EXPECT_TRUE(moved);
    ASSERT_EQ(gdi("xbeta = 1"), 0);  // so that the next run changes the registers
    EXPECT_EQ(run(), first);
}

}  // namespace

// The GDI device's observation opcodes read the serset itself, through the
// hooks that render/cmd fills: opcodes 147 and 149 draw exactly what the
// records that scatter and scatterline expand to draw.  The graph object's
// own device draws both, the records on one surface and the opcodes on
// another.
TEST_F(Gdi, DeviceOpcodesDrawWhatTheExpandedRecordsDraw)
{
    const double miss = DS_MISSING;
    // The third row has a missing y, so the case with scatterline_connect_missing has a gap to
    // bridge.
    const int id = make_serset(2, {{1000, 1000}, {5000, 20000}, {9000, miss}, {20000, 8000}, {30000, 19000}});
    ASSERT_GE(id, 0);
    ser_select(-1);
    zanto_install_render_cmd();  // the hooks (the recorder's fixture empties them)
    const bool graphics = settings.graphics;
    settings.graphics = true;
    raster::Surface expanded(64, 48), direct(64, 48);
    gdev_rastercanvas ce(expanded), cd(direct);
    gdev_device* wd = gdev_windevice();
    // The device borrows the canvas, a local object here, so the pointer is cleared before the
    // test returns.
    wd->canvas = &ce;
    grwin_current->outset.strokefont = 1;
    for (int& m : grwin_current->outset.symmag)
        m = 100;
    ASSERT_EQ(gdi("init 6 4 255 255 255"), 0) << printed;
    // The colours are set once, through the device that draws on both surfaces, so the two
    // drawings use the same pen and brush.
    grec_linergb(0, 0, 0);
    grec_penchange();
    grec_shadergb(255, 0, 0);
    grec_shadechange();
    struct Case {
        const char* sub;
        int opcode;
        const char* setup;
    } cases[] = {
        {"scatterline", GREC_SCATTERLINE, "scatterline_connect_type = direct"},
        {"scatterline", GREC_SCATTERLINE, "scatterline_connect_type = stairstep"},
        {"scatterline", GREC_SCATTERLINE, "scatterline_connect_missing = yes"},
        {"scatter", GREC_SCATTER, "symbol = circle"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(gdi(c.setup), 0) << printed;
        ASSERT_EQ(gdi(std::string(c.sub) + " " + std::to_string(id) + " 1 2"), 0) << printed;
        // The setup and the command drew on expanded; switching the canvas sends the single opcode
        // that follows to direct.
        wd->canvas = &cd;
        grec_args.serset = id;
        // Variables count from 0 in the opcode's arguments, so 0 and 1 match the 1 and 2 of the
        // command line.
        grec_args.xvar = 0;
        grec_args.yvar = 1;
        gdev_callback(wd, c.opcode);
        wd->canvas = &ce;
        EXPECT_EQ(ser_curid(), -1);
        // Neither surface is wiped between cases, so each comparison covers the earlier drawings
        // as well as the new one.
        EXPECT_TRUE(expanded.pixels() == direct.pixels()) << c.setup;
    }
    // Two blank surfaces would compare equal too, so counting black pixels proves that something
    // was really drawn.
    int ink = 0;
    for (raster::Color p : direct.pixels())
        ink += p == 0x000000;
    EXPECT_GT(ink, 100);
    wd->canvas = nullptr;
    grec_devclear();
    settings.graphics = graphics;
}
