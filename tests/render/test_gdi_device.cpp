// The GDI device drawing recorded opcodes on tiny raster surfaces: the
// expected pixels are drawn as text ('.' white, '#' black, 'o' red, 'g'
// green), the mapping checked against the device arithmetic worked by hand.
#include "gdev_fixture.h"

using namespace gtest_gdev;
using raster::Color;

// Holds the device mapping to hand-worked integers. The checks imply a 16 x 12 surface under 1500
// x 1100 units: x scales by 15/1500 and y by 11/1100, then y is subtracted from 12 because graph
// units grow upwards and rows downwards.
TEST_F(GdiDeviceTest, MappingUsesTheTargetArithmetic)
{
    begin();
    EXPECT_EQ(gdev_devx(grwin_current, 0), 0);
    EXPECT_EQ(gdev_devx(grwin_current, 1500), 15);
    EXPECT_EQ(gdev_devx(grwin_current, 149), 1);  // 2*149*15/1500 = 2, (2+1)/2 = 1
    // The step to pixel 1 comes at 50 units: 2*49*15/1500 truncates to 0 and (0+1)/2 is 0, while
    // 50 gives 1 and (1+1)/2 = 1.
    EXPECT_EQ(gdev_devx(grwin_current, 49), 0);
    // Graph y 0 maps to 12, one past the last row (11), so a shape whose bottom edge is left out
    // can still fill the lowest row.
    EXPECT_EQ(gdev_devy(grwin_current, 0), 12);
    EXPECT_EQ(gdev_devy(grwin_current, 1100), 1);
    // 64-bit intermediates: a printer target of 20000 units and 32000 graph
    // units overflow 32 bits; the exact result is kept.
    EXPECT_EQ(gdev_muldiv(32000, 19999, 32000), 19999);
    EXPECT_EQ(gdev_muldiv(-3, 1, 2), -1);  // (-3 + 1) / 2, truncating toward zero
    // A zero divisor yields 0 instead of a division fault.
    EXPECT_EQ(gdev_muldiv(5, 7, 0), 0);
}

TEST_F(GdiDeviceTest, BackgroundLinesAndRectangles)
{
    begin();
    grec_line(100, 1100, 500, 1100);   // (1,1) to (5,1): the end pixel left out
    // Both corners map to (7, 9), but the bottom edge of a rectangle lies outside it, so the one
    // pixel kept is in the row above, row 8.
    grec_rect(700, 300, 700, 300);     // equal corners: one pixel at (7, 8)
    // The right and bottom edges are exclusive: the box covers columns 10 to 13 and rows 2 to 4,
    // which leaves two red pixels inside the outline.
    grec_rect(1000, 1000, 1400, 700);  // (10,2)-(14,5): outline inside, red fill
    grec_moveto(100, 300);
    grec_rlineto(0, 300);  // (1,9) up to (1,6), end left out
    EXPECT_EQ(picture(surface), rows({
                                    "................",
                                    ".####...........",
                                    "..........####..",
                                    "..........#oo#..",
                                    "..........####..",
                                    "................",
                                    "................",
                                    ".#..............",
                                    ".#.....#........",
                                    ".#..............",
                                    "................",
                                    "................",
                                }));
    // Only the low byte of the result is compared; the bits above it are not part of this check.
    EXPECT_EQ(grec_end() & 255, 1);
}

TEST_F(GdiDeviceTest, BackgroundWidenedOnACopyTarget)
{
    // A copy at 4 units per inch of a 2 x 2 inch graph placed at (2, 2):
    // the target is (2, 2)-(10, 10) and its background (1, 1)-(11, 11).
    grwin_current->copying = 1;
    // Right and bottom are left at 0 for grec_begin to work out from the size in inches and the
    // resolution; only the placement at (2, 2) is given.
    grwin_current->target = grwin_rect{2, 2, 0, 0};
    grwin_current->outset.resx = grwin_current->outset.resy = 4;
    // At these magnifications of 100 the size stays unscaled: 2 inches at 4 units per inch are 8
    // units, so the edges asserted below are 2 + 8 = 10.
    grwin_current->outset.mag = grwin_current->outset.xmag = grwin_current->outset.ymag = 100;
    grec_begin(2, 2, 1500, 1100, 0, 0, 0, 0, 1);
    EXPECT_EQ(grwin_current->target.right, 10);
    EXPECT_EQ(grwin_current->target.bottom, 10);
    // The letter g marks pixels nobody painted, since the surface starts out green. The black
    // square spans columns and rows 1 to 10, one unit more than the target on each side, with its
    // right and bottom edges at 11 left out.
    EXPECT_EQ(picture(surface), rows({
                                    "gggggggggggggggg",
                                    "g##########ggggg",
                                    "g##########ggggg",
                                    "g##########ggggg",
                                    "g##########ggggg",
                                    "g##########ggggg",
                                    "g##########ggggg",
                                    "g##########ggggg",
                                    "g##########ggggg",
                                    "g##########ggggg",
                                    "g##########ggggg",
                                    "gggggggggggggggg",
                                }));
}

TEST_F(GdiDeviceTest, Pies)
{
    // Wipes the surface before each pie so that a picture shows that pie alone. It must be called
    // after begin(), which sets up the mapping that turns the centre (800, 600) into (8, 6) and
    // the radius 400 into 4.
    auto pie = [&](double a1, double a2) {
        surface.fill(0xFFFFFF);
        grec_pie(800, 600, 400, a1, a2);  // centre (8, 6), radius 4: box (4,2)-(12,10)
        std::string p = picture(surface);
        return p;
    };
    begin();
    // The solid fill has the same black as the pen, so these pictures check the covered shape and
    // do not tell outline from fill.
    shade(0, 0, 0, 100, 9);
    // Equal angles are an empty slice, not a full turn: not even a radial line is drawn.
    EXPECT_EQ(pie(30, 30), rows({"................", "................", "................", "................",
                                 "................", "................", "................", "................",
                                 "................", "................", "................", "................"}));
    // A sweep from 0 to 360 gives the whole disc with no radial showing. It covers columns 4 to 11
    // and rows 2 to 9, as the right and bottom edges of its box are left out.
    EXPECT_EQ(pie(0, 360), rows({
                               "................",
                               "................",
                               "......####......",
                               ".....######.....",
                               "....########....",
                               "....########....",
                               "....########....",
                               "....########....",
                               ".....######.....",
                               "......####......",
                               "................",
                               "................",
                           }));
    // 350 to 10: the slice about 3 o'clock between the radials (12, 7) and
    // (12, 5); its filled pixels (10-11 on rows 5 and 6) and the two radial
    // lines from the centre (8, 6), each without its end pixel.
    EXPECT_EQ(pie(350, 10), rows({
                                "................",
                                "................",
                                "................",
                                "................",
                                "................",
                                "..........##....",
                                "........####....",
                                "..........##....",
                                "................",
                                "................",
                                "................",
                                "................",
                            }));
}

// Checks that a pattern is anchored to the surface's origin and not to the shape being filled, so
// that neighbouring shapes share one continuous pattern.
TEST_F(GdiDeviceTest, PatternPhaseFollowsTheDevice)
{
    begin();
    shade(0, 0, 0, 100, 3);  // diagonal: row k has its 0 bit at column k
    grec_linergb(255, 255, 255);
    grec_penchange();                 // a white pen: only the fill shows inside
    grec_rect(300, 1000, 1200, 300);  // (3,2)-(12,9), an odd offset
    // The loops cover just the interior, columns 4 to 10 and rows 3 to 7, inside the white
    // outline. The black pixels expected are (4, 4) to (7, 7); a pattern started at the
    // rectangle's corner (3, 2) would put them one column further right, at x = y + 1.
    for (int y = 3; y < 8; ++y)
        for (int x = 4; x < 11; ++x)
            EXPECT_EQ(surface.at(x, y), (x & 7) == (y & 7) ? 0x000000u : 0xFFFFFFu) << x << ',' << y;
}

TEST_F(GdiDeviceTest, Markers)
{
    begin();
    shade(255, 0, 0, 100, 9);
    // Erases the previous marker first, then draws the symbol centred on (7, 6), so each picture
    // holds one marker.
    auto marker = [&](int symbol, int size) {
        surface.fill(0xFFFFFF);
        grec_symbol(symbol);
        grec_marker(700, 600, size);  // centre (7, 6)
        return picture(surface);
    };
    const std::string blank = rows({"................", "................", "................", "................",
                                    "................", "................", "................", "................",
                                    "................", "................", "................", "................"});
    // Half-size t = muldiv(size, 15, 1500): size 300 gives 3, the box
    // (4, 3)-(10, 9) with its right and bottom edges outside.
    EXPECT_EQ(marker(1, 300), rows({
                                  "................",
                                  "................",
                                  "................",
                                  ".....####.......",
                                  "....##oo##......",
                                  "....#oooo#......",
                                  "....#oooo#......",
                                  "....##oo##......",
                                  ".....####.......",
                                  "................",
                                  "................",
                                  "................",
                              }));
    // Size 200 gives a half-size of 2. Unlike the circle above, the square includes its right and
    // bottom edges, so it is five pixels wide and symmetric about (7, 6).
    EXPECT_EQ(marker(2, 200), rows({
                                  "................",
                                  "................",
                                  "................",
                                  "................",
                                  ".....#####......",
                                  ".....#ooo#......",
                                  ".....#ooo#......",
                                  ".....#ooo#......",
                                  ".....#####......",
                                  "................",
                                  "................",
                                  "................",
                              }));
    // Both arms reach two pixels either way from the centre with their end pixels drawn, whereas
    // grec_line leaves its end pixel out.
    EXPECT_EQ(marker(10, 200), rows({
                                   "................",
                                   "................",
                                   "................",
                                   "................",
                                   ".......#........",
                                   ".......#........",
                                   ".....#####......",
                                   ".......#........",
                                   ".......#........",
                                   "................",
                                   "................",
                                   "................",
                               }));
    EXPECT_EQ(marker(18, 200), rows({
                                   "................",
                                   "................",
                                   "................",
                                   "................",
                                   ".....#...#......",
                                   "......#.#.......",
                                   ".......#........",
                                   "......#.#.......",
                                   ".....#...#......",
                                   "................",
                                   "................",
                                   "................",
                               }));
    // A half-size below one device unit draws one point in the line colour.
    std::string point = blank;
    // A picture row is 16 characters and a newline, so the pixel at column 7 of row 6 is at index
    // 6 * 17 + 7 = 109.
    point[6 * 17 + 7] = '#';
    // Size 40 falls below one unit: 2*40*15/1500 truncates to 0, and (0+1)/2 is 0.
    EXPECT_EQ(marker(1, 40), point);
    // Symbol 0 is a single point whatever the size; 300 would give other symbols a half-size of 3.
    EXPECT_EQ(marker(0, 300), point);
    // Symbol 18 still draws above, but 19 and 255 leave the surface untouched, without even the
    // single point.
    EXPECT_EQ(marker(255, 300), blank);
    EXPECT_EQ(marker(19, 300), blank);
}

TEST_F(GdiDeviceTest, ColourModes)
{
    // Each case gives the mode, the natural whiteness, the colour put in and the colour expected.
    // Whiteness 2 inverts the result in Automatic and in the gray modes, so the largest value 200
    // becomes 255 - 200 = 55, but As Is keeps the colour even then.
    struct Case {
        int mode, natwhite, in[3], out[3];
    } cases[] = {
        {GDEV_GRAY1, 1, {10, 20, 31}, {20, 20, 20}},        // the mean, rounded
        {GDEV_GRAY2, 1, {255, 255, 255}, {255, 255, 255}},  // white stays 255
        {GDEV_GRAY3, 1, {10, 200, 30}, {200, 200, 200}},    // the largest
        {GDEV_ASIS, 2, {10, 200, 30}, {10, 200, 30}},
        {GDEV_AUTOMATIC, 1, {10, 200, 30}, {10, 200, 30}},  // naturally white: own colours
        {GDEV_AUTOMATIC, 2, {0, 0, 0}, {255, 255, 255}},    // black background prints white
        {GDEV_GRAY3, 2, {10, 200, 30}, {55, 55, 55}},
        {9, 0, {0, 30, 60}, {30, 30, 30}},  // larger modes act as Grayscale 1
    };
    for (const Case& c : cases) {
        // gdev_colormode takes the whiteness from the global recorder state, not from an argument,
        // so it has to be set before each call.
        grec_state.naturallywhite = static_cast<unsigned char>(c.natwhite);
        // The conversion overwrites the array it is given, so it works on a copy and the table
        // stays intact.
        int rgb[3] = {c.in[0], c.in[1], c.in[2]};
        gdev_colormode(rgb, c.mode);
        EXPECT_EQ(rgb[0], c.out[0]) << c.mode << ' ' << c.natwhite;
        EXPECT_EQ(rgb[1], c.out[1]);
        EXPECT_EQ(rgb[2], c.out[2]);
    }
}

TEST_F(GdiDeviceTest, PenTableAndPrinterTints)
{
    grwin_graph* g = grwin_current;
    // Every pen gets its own red and width, so picking the wrong entry shows up in the checks: pen
    // 3 has red 30 and width 4.
    for (int i = 0; i < 10; ++i) {
        g->outset.pens[i].red = static_cast<unsigned char>(10 * i);
        g->outset.pens[i].green = 1;
        g->outset.pens[i].blue = 2;
        g->outset.pens[i].width = i + 1;
    }
    // With usepens the pen table rules whatever was recorded; the background is pen 0.
    grec_begin(1, 1, 1500, 1100, 200, 100, 50, 1, 1);
    // The graph's colours keep red in the lowest byte, then green, then blue. Surface colours have
    // red on top, which is why the pixel check further down goes through raster::rgb.
    EXPECT_EQ(g->bgcolor, 0u + 256u * 1 + 65536u * 2);
    // The colour and width recorded next contradict pen 3 on purpose; after the pen change the
    // table's values must have won.
    grec_pen(3);
    grec_linergb(255, 255, 255);
    grec_linewidth(0);
    grec_penchange();
    EXPECT_EQ(g->linecolor, 30u + 256u * 1 + 65536u * 2);
    EXPECT_EQ(g->penwidth, 4.0);
    EXPECT_EQ(surface.at(0, 0), raster::rgb(0, 1, 2));

    // On a printer a pattern prints as a tint of the colour.
    grec_usepens(0);
    g->printing = 1;
    // As Is keeps gray conversion and inversion out of the way, so the fill colours below show the
    // tint alone.
    g->outset.colormode = GDEV_ASIS;
    shade(0, 100, 200, 100, 9);
    EXPECT_EQ(g->fillcolor, 0u + 256u * 100 + 65536u * 200);
    shade(0, 100, 200, 100, 0);  // 255 - 0.1 * (255 - c)
    // Red is 255 - 25.5 = 229.5, green 255 - 15.5 = 239.5 and blue 255 - 5.5 = 249.5, each rounded
    // up.
    EXPECT_EQ(g->fillcolor, 230u + 256u * 240 + 65536u * 250);
    g->printing = 0;
}

TEST_F(GdiDeviceTest, GraphicsOffDrawsNothing)
{
    // Switched off before begin(), so that the black background it asks for must be suppressed as
    // well as the shapes.
    settings.graphics = false;
    begin(0, 0, 0);
    grec_line(100, 1100, 500, 1100);
    grec_rect(0, 0, 1500, 1100);
    // The graph still ends with the normal result: having nothing drawn is not reported as a
    // failure.
    EXPECT_EQ(grec_end() & 255, 1);
    EXPECT_EQ(dev.ticks, 0);
    // Every pixel must keep the green the surface started with. ASSERT stops at the first
    // difference instead of reporting up to 192 of them.
    for (Color c : surface.pixels())
        ASSERT_EQ(c, 0x00FF00u);
}

TEST_F(GdiDeviceTest, PathsFillEvenOddAndStrokeOpen)
{
    begin();
    shade(0, 0, 0, 100, 9);
    grec_polybegin();
    grec_moveto(100, 1000);
    grec_lineto(500, 1000);
    grec_lineto(500, 600);
    grec_lineto(100, 600);
    // The outline closes itself from (1, 6) back to (1, 2) with no line recorded for it. The right
    // and bottom edges are drawn here, unlike those of grec_rect, so the square is five pixels
    // wide.
    grec_polyend();  // the square (1,2)-(5,6), filled and outlined
    grec_linergb(255, 0, 0);
    grec_penchange();
    // The solid black fill is still set, yet an open path is neither filled nor closed. Its corner
    // (12, 2) is painted because the second stroke starts there; only (12, 6) stays white.
    grec_pathbegin();
    grec_moveto(800, 1000);
    grec_lineto(1200, 1000);
    grec_lineto(1200, 600);
    grec_pathend();  // two open strokes, the last end pixel left out
    EXPECT_EQ(picture(surface), rows({
                                    "................",
                                    "................",
                                    ".#####..ooooo...",
                                    ".#####......o...",
                                    ".#####......o...",
                                    ".#####......o...",
                                    ".#####..........",
                                    "................",
                                    "................",
                                    "................",
                                    "................",
                                    "................",
                                }));
}

// Size 300 at (700, 600); the vertices worked from the device arithmetic:
// oldtriangle t = 3, box (4,3)-(10,9); diamond size round(sqrt(2) 300) =
// 424, t = 4; triangle h = 346, vertices (7,2), (4,8), (10,8); smcircle
// C = 212, box (5,4)-(9,8); smx C = 150, box (6,4)-(9,7).
TEST_F(GdiDeviceTest, PolygonAndSmallMarkers)
{
    begin();
    shade(255, 0, 0, 100, 9);
    // The small markers need not be symmetric about (7, 6), as the edges of their boxes are mapped
    // one by one. For smx, 700 - 150 = 550 maps to column 6 and 850 to column 9; 750 maps to row 4
    // and 450 to row 7.
    struct Case {
        int symbol;
        std::vector<const char*> rows;
    } cases[] = {
        {3,
         {"...", "...", "...", ".......#........", "......##........", "......#o#.......", ".....#oo#.......",
          ".....#ooo#......", "....#oooo#......", "....#######....."}},
        {8,
         {"...", "...", ".......#........", "......#o#.......", ".....#ooo#......", "....#ooooo#.....",
          "...#ooooooo#....", "....#ooooo#.....", ".....#ooo#......", "......#o#.......", ".......#........"}},
        {9,
         {"...", "...", ".......#........", "......##........", "......#o#.......", ".....#oo#.......",
          ".....#ooo#......", "....#oooo#......", "....#######....."}},
        {14,
         {"...", "...", "...", "...", "......##........", ".....#oo#.......", ".....#oo#.......", "......##........"}},
        {17,
         {"...", "...", "...", "...", "......#..#......", ".......##.......", ".......##.......", "......#..#......"}},
    };
    for (const Case& c : cases) {
        surface.fill(0xFFFFFF);
        grec_symbol(c.symbol);
        grec_marker(700, 600, 300);
        std::string want;
        for (int y = 0; y < 12; ++y) {
            std::string row = y < int(c.rows.size()) ? c.rows[y] : "";
            // A row shorter than 16 characters stands for a blank one and is replaced, not padded,
            // so a row with ink must be written out in full. Rows missing at the end of a case
            // count as blank too.
            if (row.size() < 16)
                row = std::string(16, '.');
            want += row + '\n';
        }
        EXPECT_EQ(picture(surface), want) << "symbol " << c.symbol;
    }
}
