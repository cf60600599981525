// Exact-pixel tests of the raster engine on tiny surfaces: each expected
// picture is drawn as text, '.' white, '#' black, 'o' the second colour.
#include "zanto/raster/raster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace raster;

namespace {

constexpr Color kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000;

std::string picture(const Surface& s)
{
    std::string out;
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            Color c = s.at(x, y);
            out += c == kWhite ? '.' : c == kBlack ? '#' : c == kRed ? 'o' : '?';
        }
        out += '\n';
    }
    return out;
}

std::string rows(std::initializer_list<const char*> r)
{
    std::string out;
    for (const char* line : r) {
        out += line;
        out += '\n';
    }
    return out;
}

Pen thin() { return Pen{false, kBlack, 1}; }
Pen noPen() { return Pen{true, kBlack, 1}; }

}  // namespace

TEST(RasterLine, EndPixelLeftOutAndBresenhamSteps)
{
    Surface s(8, 5);
    rs_line(s, thin(), 0, 0, 5, 0);  // horizontal: x 0..4
    rs_line(s, thin(), 0, 1, 6, 4);  // shallow: 6 steps, y rounded halves away from the start
    rs_line(s, thin(), 7, 4, 7, 1);  // upward vertical: y 4..2
    rs_line(s, thin(), 3, 3, 3, 3);  // zero length: nothing
    EXPECT_EQ(picture(s), rows({
                              "#####...",
                              "#.......",
                              ".##....#",
                              "...##..#",
                              ".....#.#",
                          }));
}

TEST(RasterLine, FromFarOutsideTheSurface)
{
    // A line of slope 1/2 passing the surface from far away draws the same
    // pixels as its part near the surface: y = x/2 rounded, halves up.
    Surface far(6, 4), near(6, 4);
    rs_line(far, thin(), -2000000000, -1000000000, 2000000000, 1000000000);
    rs_line(near, thin(), -20, -10, 20, 10);
    EXPECT_EQ(picture(far), picture(near));
    EXPECT_EQ(picture(near), rows({
                                 "#.....",
                                 ".##...",
                                 "...##.",
                                 ".....#",
                             }));
    // A thick pen from far outside also lands on the surface and nowhere else.
    Surface thick(6, 4);
    rs_line(thick, Pen{false, kBlack, 3}, -2000000000, 1, 2000000000, 1);
    EXPECT_EQ(picture(thick), rows({
                                  "######",
                                  "######",
                                  "######",
                                  "......",
                              }));
}

TEST(RasterLine, ThickPenHasRoundCapsCoveringTheEnd)
{
    Surface s(9, 7);
    rs_line(s, Pen{false, kBlack, 4}, 2, 3, 6, 3);  // radius 2 around the segment
    EXPECT_EQ(picture(s), rows({
                              ".........",
                              "..#####..",
                              ".#######.",
                              "#########",
                              ".#######.",
                              "..#####..",
                              ".........",
                          }));
}

// rs_linecovers tells whether a line sets every pixel: checked against the
// line painted on a white surface, over every segment between the points
// of a grid around a 7 x 5 surface, for thin, thick and wide pens, and for
// far lines that are cut to the surface before they are painted.
TEST(RasterLine, CoversTellsWhetherTheLinePaintsEveryPixel)
{
    const int W = 7, H = 5;
    long long covering = 0, cases = 0;
    auto check = [&](const Pen& pen, int x1, int y1, int x2, int y2) {
        Surface s(W, H);
        rs_line(s, pen, x1, y1, x2, y2);
        bool all = true;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                all = all && s.at(x, y) == kBlack;
        ++cases;
        covering += all;
        ASSERT_EQ(rs_linecovers(s, pen, x1, y1, x2, y2), all)
            << "width " << pen.width << " from " << x1 << " " << y1 << " to " << x2 << " " << y2;
    };
    for (int width : {0, 1, 2, 6, 8, 9, 12, 40})
        for (int x1 = -6; x1 <= 12; x1 += 3)
            for (int y1 = -6; y1 <= 10; y1 += 4)
                for (int x2 = -6; x2 <= 12; x2 += 3)
                    for (int y2 = -6; y2 <= 10; y2 += 4)
                        check(Pen{false, kBlack, width}, x1, y1, x2, y2);
    for (int width : {2, 9, 1 << 15, 1 << 20})
        for (int d : {1000, 16000, 20000, 2000000000}) {
            check(Pen{false, kBlack, width}, -d, 2, d, 2);
            check(Pen{false, kBlack, width}, -d, -d, -d + 1, -d);
            check(Pen{false, kBlack, width}, 3, 16390, 3, 16390);
        }
    check(noPen(), 0, 0, 6, 4);
    // Both answers occur.
    EXPECT_GT(covering, 0);
    EXPECT_LT(covering, cases);
}

TEST(RasterRect, ExclusiveRightAndBottomPenInside)
{
    Surface s(8, 6);
    rs_rect(s, thin(), Brush::solid(kRed), 1, 1, 6, 5);
    rs_rect(s, thin(), Brush::solid(kRed), 7, 0, 7, 3);  // empty width: nothing
    EXPECT_EQ(picture(s), rows({
                              "........",
                              ".#####..",
                              ".#ooo#..",
                              ".#ooo#..",
                              ".#####..",
                              "........",
                          }));
    // One unit wide and high is one pixel; corners in any order.
    Surface one(4, 3);
    rs_rect(one, noPen(), Brush::solid(kBlack), 3, 2, 2, 1);
    EXPECT_EQ(picture(one), rows({"....", "..#.", "...."}));
    // A pen wider than half the box paints the whole box.
    Surface wide(5, 4);
    rs_rect(wide, Pen{false, kBlack, 3}, Brush::solid(kRed), 0, 0, 5, 4);
    EXPECT_EQ(picture(wide), rows({"#####", "#####", "#####", "#####"}));
}

TEST(RasterEllipse, FillsItsBox)
{
    Surface s(10, 8);
    rs_ellipse(s, thin(), Brush::solid(kRed), 1, 1, 9, 7);
    EXPECT_EQ(picture(s), rows({
                              "..........",
                              "...####...",
                              "..#oooo#..",
                              ".#oooooo#.",
                              ".#oooooo#.",
                              "..#oooo#..",
                              "...####...",
                              "..........",
                          }));
    Surface dot(3, 3);
    rs_ellipse(dot, noPen(), Brush::solid(kBlack), 1, 1, 2, 2);
    EXPECT_EQ(picture(dot), rows({"...", ".#.", "..."}));
}

TEST(RasterPie, SectorsCounterClockwise)
{
    // The disc of the box (0,0)-(9,9), centre (4.5, 4.5) in pixel centres.
    auto pie = [](Point a, Point b) {
        Surface s(9, 9);
        rs_pie(s, noPen(), Brush::solid(kBlack), 0, 0, 9, 9, a, b);
        return picture(s);
    };
    Surface disc(9, 9);
    rs_ellipse(disc, noPen(), Brush::solid(kBlack), 0, 0, 9, 9);
    // Radials of one direction: the whole disc.
    EXPECT_EQ(pie({9, 4}, {9, 4}), picture(disc));
    // From 3 o'clock to 12 o'clock: the upper right quarter.  The first
    // radial (9, 5) points a little below the centre (4.5, 4.5), so the
    // centre pixel (4, 4) is in, as it is in every pie of this box.
    EXPECT_EQ(pie({9, 5}, {5, 0}), rows({
                                       ".....##..",
                                       ".....###.",
                                       ".....####",
                                       ".....####",
                                       "....#####",
                                       ".........",
                                       ".........",
                                       ".........",
                                       ".........",
                                   }));
    // The other way round: three quarters.
    EXPECT_EQ(pie({5, 0}, {9, 5}), rows({
                                       "..###....",
                                       ".####....",
                                       "#####....",
                                       "#####....",
                                       "#####....",
                                       "#########",
                                       "#########",
                                       ".#######.",
                                       "..#####..",
                                   }));
}

TEST(RasterPolygon, EvenOddFillAndOutline)
{
    // A square of corners (1,1)-(5,5): filled on pixel centres, outlined
    // through its corners, so the outline reaches column and row 5.
    Surface s(7, 7);
    Point sq[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
    rs_polygon(s, thin(), Brush::solid(kRed), sq);
    EXPECT_EQ(picture(s), rows({
                              ".......",
                              ".#####.",
                              ".#ooo#.",
                              ".#ooo#.",
                              ".#ooo#.",
                              ".#####.",
                              ".......",
                          }));
    // Two nested squares in one path: the inner one is a hole.
    Surface p(8, 8);
    Point pts[] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}, {2, 2}, {6, 2}, {6, 6}, {2, 6}};
    int counts[] = {4, 4};
    rs_path(p, noPen(), Brush::solid(kBlack), pts, counts);
    EXPECT_EQ(picture(p), rows({
                              "########",
                              "########",
                              "##....##",
                              "##....##",
                              "##....##",
                              "##....##",
                              "########",
                              "########",
                          }));
    // A self-crossing bow tie: the two triangles meet at (3, 2).  Row 0
    // holds only the top ends of edges, so nothing; row 2 is cut at 0, 3, 3
    // and 6; rows 1 and 3 at 0, 1.5, 4.5 and 6.
    Surface b(6, 4);
    Point bow[] = {{0, 0}, {6, 4}, {6, 0}, {0, 4}};
    rs_polygon(b, noPen(), Brush::solid(kBlack), bow);
    EXPECT_EQ(picture(b), rows({
                              "......",
                              "##...#",
                              "######",
                              "##...#",
                          }));
    // A diamond's fill stays inside its outline on every side.
    Surface d(9, 9);
    Point dia[] = {{4, 0}, {0, 4}, {4, 8}, {8, 4}};
    rs_polygon(d, thin(), Brush::solid(kRed), dia);
    EXPECT_EQ(picture(d), rows({
                              "....#....",
                              "...#o#...",
                              "..#ooo#..",
                              ".#ooooo#.",
                              "#ooooooo#",
                              ".#ooooo#.",
                              "..#ooo#..",
                              "...#o#...",
                              "....#....",
                          }));
}

TEST(RasterBrush, PatternAlignedToTheSurfaceOrigin)
{
    // Pattern of alternate columns: 0 bits (fill colour) at even x.
    const std::uint8_t cols[8] = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    Brush br = Brush::pattern(cols, kBlack, kRed);
    Surface s(8, 2);
    rs_rect(s, noPen(), br, 1, 0, 6, 1);  // starts at an odd x: phase by the surface, not the shape
    rs_rect(s, noPen(), br, 0, 1, 8, 2);
    EXPECT_EQ(picture(s), rows({".o#o#o..", "#o#o#o#o"}));
    // The row phase follows y & 7 and the column phase x & 7.
    const std::uint8_t diag[8] = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};
    Brush d = Brush::pattern(diag, kBlack, kWhite);
    Surface t(10, 10);
    rs_rect(t, noPen(), d, 3, 3, 10, 10);
    EXPECT_EQ(t.at(3, 3), kBlack);
    EXPECT_EQ(t.at(9, 9), kBlack);
    EXPECT_EQ(t.at(8, 0 + 8), kBlack);  // (8, 8) wraps to row 0, column 0
    EXPECT_EQ(t.at(9, 8), kWhite);
    EXPECT_EQ(t.at(4, 3), kWhite);
}

TEST(RasterClip, NothingWrittenOutsideTheSurface)
{
    Surface s(4, 3);
    rs_pixel(s, -1, 0, kBlack);
    rs_pixel(s, 4, 2, kBlack);
    rs_rect(s, thin(), Brush::solid(kRed), -1000000000, -1000000000, 1000000000, 1000000000);
    rs_ellipse(s, thin(), Brush::solid(kRed), -2000000000, -2000000000, 2000000000, 2000000000);
    Point far[] = {{-2000000000, -2000000000}, {2000000000, -2000000000}, {0, 2000000000}};
    rs_polygon(s, thin(), Brush::solid(kBlack), far);
    EXPECT_EQ(s.pixels().size(), 12u);
    EXPECT_EQ(picture(s), rows({"####", "####", "####"}));
    // A path claiming more points than it has draws what exists.
    Surface p(4, 3);
    Point two[] = {{0, 0}, {3, 0}};
    int counts[] = {5};
    rs_path(p, thin(), Brush::solid(kBlack), two, counts);
    EXPECT_EQ(picture(p), rows({"####", "....", "...."}));
}
