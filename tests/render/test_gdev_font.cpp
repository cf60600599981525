// Texts in the system font (FreeType faces chosen by fontconfig), checked by
// their properties, never by bytes: the face chosen for a name, exactly two
// colours on the surface, and where the ink lies for each alignment and
// angle.  Needs fonts-liberation2 and fonts-dejavu-core (installed by ./dev).
#include "gdev_fixture.h"

#include <cmath>
#include <set>
#include <string>

using namespace gtest_gdev;
using raster::Color;

namespace {

std::string chosen(const char* face)
{
    gdev_font f;
    EXPECT_TRUE(gdev_fontselect(&f, face, -20, 0)) << face;
    const std::string file = gdev_fontfile(&f);
    return file.substr(file.find_last_of('/') + 1);
}

}  // namespace

TEST(GdevFont, FacesChosenByFontconfigFromAFamilyName)
{
    EXPECT_EQ(chosen("Arial"), "LiberationSans-Regular.ttf");
    EXPECT_EQ(chosen("No Such Face Anywhere"), "DejaVuSans.ttf");
    // The name is a family value: a pattern's ":weight=..." is part of an
    // unknown family, so it cannot choose a bold face.
    EXPECT_EQ(chosen("Liberation Sans:weight=200"), "DejaVuSans.ttf");
    EXPECT_EQ(chosen("Liberation Sans:style=Bold"), "DejaVuSans.ttf");
    // Only 31 characters count: what follows them is cut, so this is
    // Liberation Sans (fontconfig compares families without blanks).
    const std::string padded = std::string("Liberation Sans") + std::string(16, ' ') + "Bold Narrow";
    EXPECT_EQ(chosen(padded.c_str()), "LiberationSans-Regular.ttf");

    // Liberation Sans: win ascent 1854, win descent 434 of 2048 units, so an
    // em of 48 pixels has an ascent of 43, a descent of 10 and an internal
    // leading of 5.
    gdev_font f;
    ASSERT_TRUE(gdev_fontselect(&f, "Arial", -48, 0));
    EXPECT_EQ(f.em, 48);
    EXPECT_EQ(f.ascent, 43);
    EXPECT_EQ(f.descent, 10);
    EXPECT_EQ(f.leading, 5);
    // A positive height is the cell: 53 pixels of ascent and descent are an
    // em of 53 * 2048 / 2288 = 47.4.
    ASSERT_TRUE(gdev_fontselect(&f, "Arial", 53, 0));
    EXPECT_EQ(f.em, 47);
    // A text size far beyond any page is drawn at an em of 8192 pixels, so
    // no glyph bitmap needs gigabytes.
    ASSERT_TRUE(gdev_fontselect(&f, "Arial", -2000000000, 0));
    EXPECT_EQ(f.em, 8192);
}

namespace {

// A 240 x 240 target under a graph of 2400 x 2400 units, 1 inch high: a
// 14.4-point text is round(-240 * 14.4 / 72) = -48 pixels, an em of 48.
class GdevFontTest : public GdiDeviceTest {
protected:
    raster::Surface big{240, 240, 0x00FF00};
    gdev_rastercanvas bigcanvas{big};
    void SetUp() override
    {
        GdiDeviceTest::SetUp();
        dev.canvas = &bigcanvas;
        grwin_current->outset.strokefont = 0;
        std::snprintf(grwin_current->outset.fontface, sizeof grwin_current->outset.fontface, "Arial");
    }
    void draw(const char* text, int angle, int halign, int valign, int x = 1200, int y = 1200)
    {
        grec_begin(1, 1, 2400, 2400, 255, 255, 255, 0, 1);
        grec_textrgb(255, 0, 0);
        grec_textsize(14.4);
        grec_textangle(angle);
        grec_texthalign(halign);
        grec_textvalign(valign);
        grec_textchange();
        grec_text(x, y, text);
    }
    // The ink's extent in the text's own frame about the anchor's device
    // point: u along the baseline, v upwards, pixel centres turned back by
    // the angle.
    struct Box {
        double umin = 1e9, umax = -1e9, vmin = 1e9, vmax = -1e9;
        int ink = 0;
    };
    Box ink(int angle, int x = 1200, int y = 1200) const
    {
        const double ax = gdev_devx(grwin_current, x), ay = gdev_devy(grwin_current, y);
        const double a = angle * M_PI / 1800, c = std::cos(a), s = std::sin(a);
        Box b;
        for (int py = 0; py < big.height(); ++py)
            for (int px = 0; px < big.width(); ++px) {
                if (big.at(px, py) != 0xFF0000)
                    continue;
                const double dx = px + 0.5 - ax, dy = -(py + 0.5 - ay);
                const double u = dx * c + dy * s, v = -dx * s + dy * c;
                b.umin = std::min(b.umin, u);
                b.umax = std::max(b.umax, u);
                b.vmin = std::min(b.vmin, v);
                b.vmax = std::max(b.vmax, v);
                ++b.ink;
            }
        return b;
    }
};

}  // namespace

TEST_F(GdevFontTest, MonochromeGlyphsOnATransparentBackground)
{
    draw("Wag", 300, 0, 2);
    std::set<Color> colours(big.pixels().begin(), big.pixels().end());
    EXPECT_EQ(colours, (std::set<Color>{0xFFFFFF, 0xFF0000}));
    // Over a filled rectangle the text leaves the fill between its strokes.
    grec_shadergb(0, 0, 0);
    grec_shadelevel(100);
    grec_shadepattern(9);
    grec_shadechange();
    grec_rect(-100, -100, 2500, 2500);  // beyond the target on every side
    grec_text(1200, 1200, "Wag");
    colours = std::set<Color>(big.pixels().begin(), big.pixels().end());
    EXPECT_EQ(colours, (std::set<Color>{0x000000, 0xFF0000}));
}

// "HH" (flat on the baseline, 33 pixels of cap height, advance 2 x 35
// pixels) for each of the twelve alignments at 0, 45 and 90 degrees.  The
// anchor is the left end, the middle or the right end of the advance; the
// top (43 pixels of ascent above the baseline), the baseline, or the bottom
// (10 pixels of descent below it).  Middle moves the point up by half of
// ascent + internal leading (48 / 2 pixels) and hangs the text from it, so
// the capitals' middle lies within a few pixels of the point.  Turned glyphs
// are rasterised apart, so edges may move by about two pixels.
TEST_F(GdevFontTest, TheInkLiesWhereTheAlignmentPutsIt)
{
    const double tol = 2.5, ascent = 43, descent = 10;
    for (int angle : {0, 450, 900})
        for (int h = 0; h < 3; ++h)
            for (int v = 0; v < 4; ++v) {
                draw("HH", angle, h, v);
                const Box b = ink(angle);
                SCOPED_TRACE("angle " + std::to_string(angle) + " h " + std::to_string(h) + " v " + std::to_string(v));
                ASSERT_GT(b.ink, 100);
                const double width = b.umax - b.umin;
                EXPECT_GT(width, 55);
                EXPECT_LT(width, 75);
                if (h == 0) {
                    EXPECT_GT(b.umin, -tol);
                    EXPECT_LT(b.umin, 8);
                } else if (h == 1) {
                    EXPECT_NEAR(b.umin + b.umax, 0, 2 * tol);
                } else {
                    EXPECT_LT(b.umax, tol);
                    EXPECT_GT(b.umax, -8);
                }
                const double cap = b.vmax - b.vmin;
                EXPECT_NEAR(cap, 33, tol);
                if (v == 0)
                    EXPECT_NEAR(b.vmin, -ascent, tol);
                else if (v == 1)
                    EXPECT_NEAR((b.vmin + b.vmax) / 2, 0, 4.8);
                else if (v == 2)
                    EXPECT_NEAR(b.vmin, 0, tol);
                else
                    EXPECT_NEAR(b.vmin, descent, tol);
            }
}

TEST_F(GdevFontTest, MiddleAlignedTextIsCentredOnItsPointAtAnyAngle)
{
    for (int angle : {0, 300, 1350, 2250, 3000}) {
        draw("HHH", angle, 1, 1, 1000, 1400);
        const Box b = ink(angle, 1000, 1400);
        EXPECT_NEAR((b.umin + b.umax) / 2, 0, 2.5) << angle;
        EXPECT_NEAR((b.vmin + b.vmax) / 2, 0, 4.8) << angle;
    }
}

TEST_F(GdevFontTest, AnUnknownFaceStillDraws)
{
    std::snprintf(grwin_current->outset.fontface, sizeof grwin_current->outset.fontface, "Zz No Such Face");
    draw("Text", 0, 0, 2);
    EXPECT_GT(ink(0).ink, 100);
    EXPECT_EQ(gdev_fontfile(&dev.font).substr(gdev_fontfile(&dev.font).find_last_of('/') + 1), "DejaVuSans.ttf");
}

// A text size far beyond the page: the glyph is drawn at an em of 8192
// pixels and only its part on the surface is painted.
TEST_F(GdevFontTest, AHugeTextIsDrawnAtTheLargestEm)
{
    grec_begin(1, 1, 2400, 2400, 255, 255, 255, 0, 1);
    grec_textrgb(255, 0, 0);
    grec_textsize(1e6);
    grec_texthalign(1);
    grec_textvalign(2);
    grec_textchange();
    EXPECT_EQ(dev.font.em, 8192);
    grec_text(1200, 1200, "I");
    // The stem of the I, hundreds of pixels wide and centred on the point,
    // covers the surface above the baseline and leaves it white below.
    EXPECT_EQ(big.at(120, 60), 0xFF0000u);
    EXPECT_EQ(big.at(0, 0), 0xFF0000u);
    EXPECT_EQ(big.at(120, 200), 0xFFFFFFu);
}
