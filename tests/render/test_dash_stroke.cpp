// The dash stroker: pattern texts into dash records, the walk of a pattern
// along a polyline (through hooks, and without hooks as recorded world
// lines), the solid polyline, and the world-to-graph transform it draws with.
#include <cmath>
#include <string>
#include <vector>

#include "render_fixture.h"
#include "zanto/render/gdi.h"

namespace {

using rtest::RecordingDevice;

std::vector<int> record_of(const char* text)
{
    int dash[GREC_DASHLEN];
    gdi_dashparse(dash, text);
    return std::vector<int>(dash, dash + dash[0] + 2);
}

TEST(DashParse, PatternTextsGiveTheirRecords)
{
    struct Case {
        const char* text;
        std::vector<int> record;
    };
    const Case cases[] = {
        {"-", {3, 0, 900, 1300, 0}},
        {"l", {0, 0}},
        {"", {0, 0}},
        {"ll", {4, 0, 3000, 3000, 6000, 0}},
        {"-.", {5, 0, 900, 1275, 1425, 1800, 0}},
        {"a", {0, 0}},
        {"-a", {0, 0}},
        {"-#", {3, 0, 900, 1600, 0}},  // extra space of 2 x 150 after the dash's gap
        {"#-", {3, 0, 900, 1300, 0}},  // at the start "#" does nothing
        {"_", {3, 0, 2400, 3000, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(record_of(c.text), c.record) << '"' << c.text << '"';
    EXPECT_EQ(record_of(nullptr), (std::vector<int>{0, 0}));
    // A long text fills the record and stops: n stays within the record.
    const std::vector<int> full = record_of("-----------------------------");
    ASSERT_GE(full.size(), 2u);
    EXPECT_LE(full[0], GREC_DASHMAX);
    EXPECT_EQ(full.back(), 0);
    for (int i = 2; i < full[0]; ++i)
        EXPECT_GT(full[std::size_t(i)], full[std::size_t(i - 1)]) << i;
}

TEST(DashParse, InitMapsTheOldGraphRowsAndColumns)
{
    gdi_dashctx c{};
    gdi_dashinit(&c, "-");
    EXPECT_DOUBLE_EQ(c.su, 65000.0 / -31988);
    EXPECT_DOUBLE_EQ(c.ou, 65000.0);
    EXPECT_DOUBLE_EQ(c.sv, 65000.0 / 32000);
    EXPECT_DOUBLE_EQ(c.ov, 0.0);
    EXPECT_EQ(c.dash[0], 3);
    gdi_dashctx flat{};
    const int solid[GREC_DASHLEN] = {};
    gdi_dashsetup(&flat, solid, 5, 5, 0, 1);
    EXPECT_EQ(flat.su, 0.0);
    EXPECT_EQ(flat.iu, 0.0);
}

// Pieces and moves the hooks receive, as text.
struct Pieces {
    std::vector<std::string> got;
    static int seg(void* d, double x1, double y1, double x2, double y2, int)
    {
        static_cast<Pieces*>(d)->got.push_back("seg " + std::to_string(int(x1)) + " " + std::to_string(int(y1)) + " " +
                                               std::to_string(int(x2)) + " " + std::to_string(int(y2)));
        return 0;
    }
    static int move(void* d, double x, double y, int)
    {
        static_cast<Pieces*>(d)->got.push_back("move " + std::to_string(int(x)) + " " + std::to_string(int(y)));
        return 0;
    }
    static int line(void* d, double x, double y, int)
    {
        static_cast<Pieces*>(d)->got.push_back("line " + std::to_string(int(x)) + " " + std::to_string(int(y)));
        return 0;
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> r;
        r.swap(got);
        return r;
    }
};

// A context whose dash space equals world units (0 ... 65000 on both axes).
gdi_dashctx hooked(const char* pattern, Pieces& p)
{
    int dash[GREC_DASHLEN];
    gdi_dashparse(dash, pattern);
    gdi_dashctx c{};
    gdi_dashsetup(&c, dash, 0, 65000, 0, 65000);
    gdi_dashhook_seg(&c, Pieces::seg);
    gdi_dashhook_move(&c, Pieces::move);
    gdi_dashhook_line(&c, Pieces::line);
    gdi_dashhook_data(&c, &p);
    return c;
}

TEST(DashWalk, PiecesFollowThePatternAcrossSegments)
{
    Pieces p;
    gdi_dashctx c = hooked("-", p);  // dash 0-900, gap 900-1300
    gdi_dashto(&c, 0, 0);
    EXPECT_TRUE(p.take().empty());
    // Along x (v) to 2500: dashes 0-900 and 1300-2200, then inside the gap.
    gdi_dashto(&c, 0, 2500);
    EXPECT_EQ(p.take(), (std::vector<std::string>{"seg 0 0 900 0", "seg 1300 0 2200 0"}));
    EXPECT_EQ(c.element, 1);
    EXPECT_DOUBLE_EQ(c.phase, 1200);
    // Shorter than what is left of the gap: nothing drawn, the phase advances.
    gdi_dashto(&c, 0, 2550);
    EXPECT_TRUE(p.take().empty());
    EXPECT_DOUBLE_EQ(c.phase, 1250);
    // The next segment goes on with the same gap (50 more), then a new dash;
    // it turns a corner, upwards along u.
    gdi_dashto(&c, 400, 2550);
    EXPECT_EQ(p.take(), (std::vector<std::string>{"seg 2550 50 2550 400"}));
    EXPECT_EQ(c.element, 0);
    EXPECT_DOUBLE_EQ(c.phase, 350);
    gdi_nop(&c);
}

TEST(DashWalk, ASolidPolylineIsOneMoveAndItsLines)
{
    Pieces p;
    gdi_dashctx c = hooked("l", p);
    gdi_dashto(&c, 1, 2);
    gdi_dashto(&c, 3, 4);
    gdi_dashto(&c, 5, 6);
    EXPECT_EQ(p.take(), (std::vector<std::string>{"move 2 1", "line 4 3", "line 6 5"}));
}

TEST(DashWalk, APatternThatNeverAdvancesEnds)
{
    Pieces p;
    gdi_dashctx c = hooked("-", p);
    // Positions that go backwards, as a hand-typed pattern may give.
    const int back[GREC_DASHLEN] = {3, 0, 500, 100, 0};
    std::memcpy(c.dash, back, sizeof back);
    gdi_dashto(&c, 0, 0);
    gdi_dashto(&c, 0, 3000);  // must return
    EXPECT_FALSE(p.take().empty());
}

class DashRecorded : public rtest::RenderTest {};

TEST_F(DashRecorded, WithoutHooksPiecesAndMovesAreWorldRecords)
{
    begin_graph();
    grec_xbeta(2);
    grec_yalpha(100);
    RecordingDevice dev;
    ASSERT_GE(grec_devregister(RecordingDevice::callback, &dev), 0);
    int dash[GREC_DASHLEN];
    gdi_dashparse(dash, "-");
    gdi_dashctx c{};
    gdi_dashsetup(&c, dash, 0, 65000, 0, 65000);
    gdi_dashto(&c, 0, 0);
    gdi_dashto(&c, 0, 1000);
    ASSERT_EQ(dev.calls.size(), 1u);
    EXPECT_EQ(dev.calls[0].code, GREC_LINE);
    EXPECT_EQ(dev.calls[0].args, "0 100 1800 100");  // x doubled, y shifted by 100
    dev.calls.clear();
    const int solid[GREC_DASHLEN] = {};
    gdi_dashsetup(&c, solid, 0, 65000, 0, 65000);
    gdi_dashto(&c, 1, 2);
    gdi_dashto(&c, 3, 4);
    ASSERT_EQ(dev.calls.size(), 2u);
    EXPECT_EQ(dev.calls[0].code, GREC_MOVETO);
    EXPECT_EQ(dev.calls[0].args, "4 101");
    EXPECT_EQ(dev.calls[1].code, GREC_LINETO);
    EXPECT_EQ(dev.calls[1].args, "8 103");
}

TEST_F(DashRecorded, TheTransformClampsAndTakesLogarithms)
{
    grec_xbeta(10);
    grec_xalpha(5);
    grec_xtransform(2);
    EXPECT_DOUBLE_EQ(gdi_xpos(std::exp(2.0)), 25);
    EXPECT_DOUBLE_EQ(gdi_xpos(0), -749.5 * 10 + 5);
    EXPECT_DOUBLE_EQ(gdi_xpos(-3), -749.5 * 10 + 5);
    EXPECT_DOUBLE_EQ(gdi_xdist(std::exp(1.0)), 10);
    struct Case {
        double v;
        int unit;
    };
    const Case cases[] = {{2.5, 3}, {-2.5, -2}, {-2.6, -3}, {40000, 32767}, {-1e300, -32768}, {NAN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(gdi_unit(c.v), c.unit) << c.v;
    // No graph begun: points of a height come from the longer side, not a division by zero.
    EXPECT_TRUE(std::isfinite(gdi_topoints(100)));
}

}  // namespace
