// The built-in stroke font: the given glyphs as strokes, blanks for codes
// outside the table, alignment and rotation of drawn texts, the cell from a
// point size, the spacing, and the limits of every glyph of the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zanto/render/grec.h"
#include "zanto/render/strokefont.h"

namespace {

// The moves and lines a device callback receives, as text.
struct Strokes {
    std::vector<std::string> got;
    static int callback(void* d, int code)
    {
        auto* s = static_cast<Strokes*>(d);
        if (code == GREC_MOVETO)
            s->got.push_back("M " + std::to_string(grec_args.x1) + " " + std::to_string(grec_args.y1));
        else if (code == GREC_LINETO)
            s->got.push_back("L " + std::to_string(grec_args.x2) + " " + std::to_string(grec_args.y2));
        else
            s->got.push_back("? " + std::to_string(code));
        return 0;
    }
};

class StrokeFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = grec_font;
        grec_font = grec_font_t{};
        grec_font.cell = 255;
        grec_font.ratio = 1;
    }
    void TearDown() override { grec_font = saved; }
    std::vector<std::string> draw(const char* text, int x = 0, int y = 0)
    {
        Strokes s;
        grec_fontdraw(x, y, static_cast<int>(std::string(text).size()), text, &s, Strokes::callback);
        return s.got;
    }
    grec_font_t saved;
};

TEST_F(StrokeFont, TheGivenGlyphsDrawAsTheirStrokes)
{
    grec_font.valign = 2;  // baseline
    EXPECT_EQ(draw("A"), (std::vector<std::string>{"M 0 0", "L 128 200", "L 255 0", "M 32 48", "L 224 48"}));
    EXPECT_EQ(draw("H"),
              (std::vector<std::string>{"M 0 200", "L 0 0", "L 0 104", "L 255 104", "M 255 200", "L 255 0"}));
    // x is 224 wide: its points scale to the advance.
    EXPECT_EQ(draw("x", 10, 20), (std::vector<std::string>{"M 10 20", "L 200 172", "M 17 172", "L 207 20"}));
    // ! is 56 wide; the second character starts at its advance.
    const std::vector<std::string> two = draw("!A");
    ASSERT_EQ(two.size(), 7u + 5u);
    EXPECT_EQ(two[7], "M 56 0");
    EXPECT_EQ(grec_fontwidth("!A", 2), 56 + 255);
}

TEST_F(StrokeFont, CodesOutsideTheTableAreBlanks)
{
    const char text[] = {static_cast<char>(200), 'A', 0};
    grec_font.valign = 2;
    const std::vector<std::string> got = draw(text);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "M 255 0");  // after one blank's advance
    EXPECT_EQ(grec_fontwidth(text, 1), grec_fontwidth(" ", 1));
    grec_glyph g;
    grec_fontstrokes(200, &g);
    EXPECT_EQ(g.count, 0);
    EXPECT_EQ(g.advance, 255);
}

TEST_F(StrokeFont, AlignmentsMoveTheOrigin)
{
    struct Case {
        int halign, valign;
        const char* first;  // the first point of "A" drawn at (1000, 1000)
    };
    const Case cases[] = {
        {0, 2, "M 1000 1000"}, {0, 0, "M 1000 800"},  // top: the baseline 200/255 of the cell down
        {0, 3, "M 1000 1055"},                        // bottom: 55/255 up
        {0, 1, "M 1000 900"},  {1, 2, "M 873 1000"},  // centre: half of 255, truncated
        {2, 2, "M 745 1000"},
    };
    for (const Case& c : cases) {
        grec_font.halign = c.halign;
        grec_font.valign = c.valign;
        EXPECT_EQ(draw("A", 1000, 1000).at(0), c.first) << c.halign << " " << c.valign;
    }
}

TEST_F(StrokeFont, AngleNineHundredReadsUpwards)
{
    grec_font.valign = 2;
    grec_font.angle = 900;
    const std::vector<std::string> got = draw("AA");
    // A's apex (128, 200) turns to (-200, 128); the second A starts up the y axis.
    EXPECT_EQ(got[0], "M 0 0");
    EXPECT_EQ(got[1], "L -200 128");
    EXPECT_EQ(got[5], "M 0 255");
    int x = 100, y = 0;
    grec_fontrotate(&x, &y, 1800);
    EXPECT_EQ(x, -100);
    EXPECT_EQ(y, 0);
}

TEST_F(StrokeFont, CellAndSpacingFromTheGraph)
{
    const grec_state_t saved_state = grec_state;
    grec_state.height = 21333;
    grec_state.width = 32000;
    grec_state.ysize = 4;
    grec_fontsetup(12, 0, 1, 3);
    // 12 points of a 4-inch graph 21333 units high, 200/255 of it the cell
    EXPECT_EQ(grec_font.cell, 697);  // round(12 * 21333 * 200 / (4 * 72 * 255)) = round(697.15)
    EXPECT_EQ(grec_font.halign, 1);
    EXPECT_EQ(grec_font.valign, 3);
    grec_fontdefaspect();
    EXPECT_DOUBLE_EQ(grec_font.ratio, 0.5087719298245614);
    grec_fontspacing();
    // c = round(32000 / (697 * 29/57)) = 90; s = 200 - 4331 / 90 = 152; 152 * 90 / 100 = 137 (136.8 rounded)
    EXPECT_EQ(grec_font.spacing, 137);
    grec_state.ysize = 0;  // no graph: no division by zero, no cell
    grec_fontsetup(12, 0, 0, 0);
    EXPECT_EQ(grec_font.cell, 0);
    grec_fontspacing();
    EXPECT_EQ(grec_font.spacing, 0);
    grec_state = saved_state;
}

TEST_F(StrokeFont, EveryGlyphKeepsTheFormatsLimits)
{
    int previous_end = 0;
    for (int g = 0; g < GREC_FONTGLYPHS; ++g) {
        int start = 0, length = 0;
        grec_fontglyph(g, &start, &length);
        EXPECT_EQ(start, previous_end) << g;
        previous_end = start + length;
        ASSERT_GE(length, 1) << g;
        EXPECT_EQ((length - 1) % 2, 0) << g;  // the advance, then pairs
        const int advance = grec_fontbyte(start);
        EXPECT_TRUE(advance >= 1 && advance <= 255) << g;
        int points = 0;
        bool last_lift = true;
        for (int i = start + 1; i < start + length; i += 2) {
            const int x = grec_fontbyte(i), y = grec_fontbyte(i + 1);
            if (x == 255 && y == 255) {
                EXPECT_FALSE(last_lift) << "glyph " << g << ": a lift without a stroke before it";
                last_lift = true;
                continue;
            }
            ++points;
            last_lift = false;
            EXPECT_LE(y, 255) << g;
        }
        EXPECT_LE(points, GREC_FONTMAXPTS) << g;
        if (g > 0) {
            EXPECT_GE(points, 2) << "glyph " << g + 32 << " draws nothing";
        }
    }
    EXPECT_EQ(previous_end, grec_fontdatasize());
    EXPECT_LT(grec_fontdatasize(), 65536);
}

}  // namespace
