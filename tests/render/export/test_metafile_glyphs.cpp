// A glyph's bits on the metafile writers: each run of set pixels becomes a
// one-unit line.  The runs are checked against a bit-by-bit reading of the
// same bitmap; a glyph far larger than the frame a reader shows (a text at
// the largest sizes is 8192 pixels a side) is written only where it meets
// that frame, so a graph file of a few such texts cannot make a metafile of
// millions of records.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "zanto/render_export/metafile.h"

namespace {

using Line = std::array<int, 4>;  // x1, y1, x2, y2

// A Windows metafile writer that also keeps the lines it was given.
class LineLog : public wmf_canvas {
public:
    std::vector<Line> lines;
    void line(const raster::Pen& p, int x1, int y1, int x2, int y2) override
    {
        lines.push_back({x1, y1, x2, y2});
        wmf_canvas::line(p, x1, y1, x2, y2);
    }
};

struct Bitmap {
    int w = 0, h = 0, pitch = 0;
    std::vector<std::uint8_t> rows;
};

// Runs of random length, clear and set by turns, so whole clear and whole
// set bytes come between ragged ones; the bits past the width in each row's
// last byte are set, and must be ignored.
Bitmap glyph(int w, int h, unsigned seed)
{
    Bitmap b{w, h, (w + 7) / 8 + 1, {}};
    b.rows.assign(std::size_t(b.pitch) * h, 0);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> len(1, 40);
    for (int r = 0; r < h; ++r) {
        std::uint8_t* row = &b.rows[std::size_t(r) * b.pitch];
        bool on = rng() & 1;
        for (int k = 0; k < w;) {
            const int n = len(rng);
            for (int i = 0; i < n && k < w; ++i, ++k)
                if (on)
                    row[k >> 3] |= std::uint8_t(0x80 >> (k & 7));
            on = !on;
        }
        for (int k = w; k < b.pitch * 8; ++k)
            row[k >> 3] |= std::uint8_t(0x80 >> (k & 7));
    }
    return b;
}

// The runs read one bit at a time, placed at (x, y).
std::vector<Line> runs_of(const Bitmap& b, int x, int y)
{
    std::vector<Line> out;
    for (int r = 0; r < b.h; ++r) {
        const std::uint8_t* row = &b.rows[std::size_t(r) * b.pitch];
        for (int k = 0; k < b.w;) {
            if (!(row[k >> 3] & (0x80 >> (k & 7)))) {
                ++k;
                continue;
            }
            const int start = k;
            while (k < b.w && (row[k >> 3] & (0x80 >> (k & 7))))
                ++k;
            out.push_back({x + start, y + r, x + k, y + r});
        }
    }
    return out;
}

// The runs of which some pixel lies in the frame [0, side] x [0, side].
std::vector<Line> meeting_frame(const std::vector<Line>& all, int side)
{
    std::vector<Line> out;
    for (const Line& l : all)
        if (l[1] >= 0 && l[1] <= side && l[2] - 1 >= 0 && l[0] <= side)
            out.push_back(l);
    return out;
}

TEST(MetafileGlyphs, RunsAreTheSetPixelsAndALargeGlyphIsWrittenOnlyWhereItMeetsTheFrame)
{
    constexpr int side = 999;  // the frame: 0..999 both ways
    struct Case {
        const char* what;
        int w, h, x, y;
        bool framed;  // the device's begin told the frame
        bool whole;   // every run is written
    };
    const Case cases[] = {
        {"a small glyph across the frame's edge", 61, 75, -30, 960, true, true},
        {"a small glyph outside the frame", 64, 64, 2000, 2000, true, true},
        {"a large glyph across the frame's corner", 2045, 1031, -700, -300, true, false},
        {"a large glyph wholly outside the frame", 1500, 1500, 1200, -100, true, false},
        {"a large glyph before the frame is known", 1203, 1100, -700, -300, false, true},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bitmap b = glyph(c.w, c.h, seed++);
        LineLog mf;
        if (c.framed)
            mf.target(0, 0, side, side);
        mf.bits(c.x, c.y, b.w, b.h, b.rows.data(), b.pitch, 0x123456);
        const std::vector<Line> all = runs_of(b, c.x, c.y);
        const std::vector<Line> want = c.whole ? all : meeting_frame(all, side);
        EXPECT_EQ(mf.lines, want);
        if (!c.whole) {
            EXPECT_LT(want.size(), all.size() / 2);
        }
    }
}

// The largest glyph, 8192 pixels a side and wholly set, over a frame of
// 1000 units: the records are those of the frame's rows, not of the glyph's.
TEST(MetafileGlyphs, AGlyphOfTheLargestSizeCostsWhatTheFrameShows)
{
    constexpr int n = 8192;
    const int pitch = n / 8;
    const std::vector<std::uint8_t> rows(std::size_t(pitch) * n, 0xFF);
    wmf_canvas mf;
    mf.target(0, 0, 999, 999);
    const std::size_t before = mf.records();
    mf.bits(-4000, -4000, n, n, rows.data(), pitch, 0);
    // One line (a move and a draw) a row of the frame, a pen or two.
    EXPECT_LE(mf.records() - before, 2u * 1000 + 8);
    EXPECT_GE(mf.records() - before, 2u * 1000);
}

}  // namespace
