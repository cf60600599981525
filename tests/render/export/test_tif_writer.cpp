// The TIFF writer: rows per strip, PackBits, the palette and the nearest
// colour, the file read back here, by tiffinfo and by Pillow.
#include <fcntl.h>

#include <cstring>
#include <random>

#include "export_fixture.h"
#include "zanto/platform/plat_raw.h"
#include "zanto/output/print.h"

using namespace extest;

namespace {

// Big-endian, to match the MM header the writer puts out. There is no bounds check, so callers
// first assert that the file is long enough.
std::uint32_t get32(const bytes& f, std::size_t at)
{
    return (std::uint32_t(f[at]) << 24) | (std::uint32_t(f[at + 1]) << 16) | (std::uint32_t(f[at + 2]) << 8) |
           f[at + 3];
}
unsigned get16(const bytes& f, std::size_t at) { return (unsigned(f[at]) << 8) | f[at + 1]; }

// The same surface is passed for both picture arguments, and without a callback error texts are
// printed.
int write_tif(const std::string& path, const raster::Surface& s)
{
    return write_with(path, [&](int fd) { return tif_writefile(s, s, fd, nullptr); });
}

// PackBits decoded as TIFF readers decode it.
bytes unpack(const bytes& code)
{
    bytes out;
    for (std::size_t i = 0; i < code.size();) {
        // The code byte is signed: 0 to 127 copies the next n + 1 bytes, -1 to -127 repeats the
        // next byte 1 - n times, and -128 does nothing. So 211 is -45 and stands for 46 repeats.
        const int n = static_cast<signed char>(code[i++]);
        if (n >= 0) {
            out.insert(out.end(), code.begin() + long(i), code.begin() + long(i) + n + 1);
            i += std::size_t(n) + 1;
        } else if (n != -128) {
            out.insert(out.end(), std::size_t(1 - n), code[i++]);
        }
    }
    return out;
}

bytes pack(const bytes& row)
{
    // Starts empty, so the result is the code of this one row.
    bytes out;
    EXPECT_TRUE(tif_packrow(row.data(), int(row.size()), out));
    return out;
}

std::string last_box;
void record_box(const char* text) { last_box = text; }

}  // namespace

// The table pins the writer's choice of strip height over tall, wide and tiny pictures; a height
// of zero would break the division below.
TEST(TifWriter, RowsPerStripAndStrips)
{
    struct Case {
        int w, h, rows, strips;
    };
    for (const Case c : {Case{500, 400, 32, 13}, Case{100, 2000, 160, 13}, Case{50, 700, 320, 3},
                         Case{2000, 1600, 38, 43}, Case{1000, 20, 16, 2}, Case{10, 5, 1, 5}, Case{10, 2, 1, 2},
                         Case{10, 1, 1, 1}, Case{16001, 4, 1, 4}, Case{20000, 1000, 31, 33}}) {
        const int r = tif_rowsperstrip(c.w, c.h);
        EXPECT_EQ(r, c.rows) << c.w << " x " << c.h;
        // Rounds up, since the last strip may be short: 400 rows at 32 a strip are 12 full strips
        // and one of 16 rows, 13 in all.
        EXPECT_EQ((c.h + r - 1) / r, c.strips) << c.w << " x " << c.h;
    }
}

// Several codings of a row can be valid, so the table fixes the exact bytes chosen, while the
// random rows are held only to the round trip.
TEST(TifWriter, PackBitsCodes)
{
    const unsigned char a = 'a', b = 'b', c = 'c', x = 7;
    struct Case {
        bytes row, code;
    };
    // A pair between single bytes stays in the literal, as breaking it out would take 6 bytes
    // instead of 5. A run of three is broken out even there.
    for (const Case& k : {
             Case{bytes(300, x), {130, x, 130, x, 211, x}},  // 127, 127 and 46 repeats
             Case{{a, b, b, c}, {3, a, b, b, c}},            // one literal
             Case{{a, a, b, b}, {255, a, 255, b}},           // pairs
             Case{{a, a, b}, {2, a, a, b}},                  // pairs and a single: a literal
             Case{{a, b, b, b, c}, {0, a, 254, b, 0, c}},    // literal, run, literal
             Case{{a, a, b, b, b}, {255, a, 254, b}},        // pairs, then a run
             Case{{a}, {0, a}},
         }) {
        EXPECT_EQ(pack(k.row), k.code);
        EXPECT_EQ(unpack(k.code), k.row);
    }
    // Random rows of few values survive the round trip, chunk by chunk.
    std::mt19937 gen(11);
    // The lengths sit on both sides of one and two chunks of 127 bytes. With only three values,
    // the rows mix short runs and literals.
    for (int n : {1, 126, 127, 128, 254, 255, 1000}) {
        bytes row(static_cast<std::size_t>(n), 0);
        for (auto& v : row)
            v = static_cast<unsigned char>(gen() % 3);
        EXPECT_EQ(unpack(pack(row)), row) << n;
    }
    unsigned char out[300];
    // A single call takes no more than 127 bytes. For 128, as for none, it returns 0, and
    // splitting longer rows is left to tif_packrow.
    EXPECT_EQ(tif_packbits(bytes(128, 1).data(), out, 128), 0);
    EXPECT_EQ(tif_packbits(nullptr, out, 0), 0);
}

// Reads the directory by hand, follows the strips through the file, then has tiffinfo and Pillow
// read the same file.
TEST(TifWriter, FilesDecodeToTheSurfaceWithTheirDirectory)
{
    scratch_dir dir;
    struct Case {
        int w, h, rows, strips;
    };
    const std::vector<raster::Color> colours = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                                0x808080, 0x123456, 0xFEDCBA, 0x010101};
    for (const Case c :
         {Case{500, 400, 32, 13}, Case{50, 700, 320, 3}, Case{10, 5, 1, 5}, Case{10, 2, 1, 2}, Case{3, 1, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        raster::Surface s = palette_picture(c.w, c.h, colours);
        // The block gives the rows long runs beside the changing pixels. Its green is already
        // among the nine colours, so the palette does not grow.
        raster::rs_rect(s, raster::Pen{true, 0, 0}, raster::Brush::solid(0x00FF00), c.w / 3, c.h / 3, c.w, c.h);
        const std::string path = dir.file("p.tif");
        ASSERT_EQ(write_tif(path, s), 0);
        const bytes f = read_file(path);
        ASSERT_GE(f.size(), 8u);
        EXPECT_EQ(bytes(f.begin(), f.begin() + 4), (bytes{'M', 'M', 0, 42}));
        // The header's second word is the position of the directory, which this writer puts after
        // the strips.
        const std::uint32_t A = get32(f, 4);
        // Behind the directory's start come 192 fixed bytes, 8 for each strip (a 4-byte offset and
        // a 4-byte count) and the colour map of 3 * 256 two-byte values. This guards the reads
        // below.
        ASSERT_LE(A + 192 + 8 * c.strips + 1536, f.size());
        EXPECT_EQ(get16(f, A), 14u);
        // Each entry: tag, type, count, value.
        std::vector<std::uint32_t> tags, counts, values;
        for (int i = 0; i < 14; ++i) {
            // The directory opens with a two-byte entry count, and each entry takes 12 bytes.
            const std::size_t e = A + 2 + 12 * std::size_t(i);
            tags.push_back(get16(f, e));
            counts.push_back(get32(f, e + 4));
            // A lone 16-bit value (type 3) sits in the first two bytes of the four-byte field.
            // Read as 32 bits, a width of 500 would come out as 500 * 65536. Other entries hold a
            // 32-bit value or the offset of their array.
            values.push_back(get16(f, e + 2) == 3 && get32(f, e + 4) == 1 ? get16(f, e + 8) : get32(f, e + 8));
        }
        // TIFF wants the tags in rising order; the indices into values and counts below follow
        // this list.
        EXPECT_EQ(tags,
                  (std::vector<std::uint32_t>{256, 257, 258, 259, 262, 273, 274, 277, 278, 279, 280, 281, 284, 320}));
        EXPECT_EQ(values[0], std::uint32_t(c.w));
        EXPECT_EQ(values[1], std::uint32_t(c.h));
        // 32773 is the code for PackBits.
        EXPECT_EQ(values[3], 32773u);
        EXPECT_EQ(values[8], std::uint32_t(c.rows));
        EXPECT_EQ(counts[5], std::uint32_t(c.strips));
        // The word after the 14 entries, at 2 + 14 * 12 = 170, gives the next directory; 0 means
        // there is none.
        EXPECT_EQ(get32(f, A + 170), 0u);
        // The strips follow one another from offset 8 up to the directory.
        std::uint32_t next = 8, total = 0;
        for (int k = 0; k < c.strips; ++k) {
            // A single strip's offset and byte count fit in the entries themselves. With more
            // strips the entries point to arrays of 32-bit numbers.
            const std::uint32_t off = c.strips == 1 ? values[5] : get32(f, values[5] + 4 * std::size_t(k));
            const std::uint32_t n = c.strips == 1 ? values[9] : get32(f, values[9] + 4 * std::size_t(k));
            // Each strip must start where the one before ended, so a gap or an overlap shows at
            // the strip that causes it.
            EXPECT_EQ(off, next);
            next += n;
            total += n;
        }
        EXPECT_EQ(next, A);
        // The colour map follows the strip arrays, and their 8 bytes a strip are kept even when a
        // single strip makes them unnecessary.
        EXPECT_EQ(values[13], A + 192 + 8 * std::uint32_t(c.strips));
        EXPECT_GT(total, 0u);
        const run_result ti = run("tiffinfo -D '" + path + "'");
        EXPECT_EQ(ti.status, 0) << ti.out;
        // Matches both "Error" and "error".
        EXPECT_EQ(ti.out.find("rror"), std::string::npos) << ti.out;
        EXPECT_NE(ti.out.find("Image Width: " + std::to_string(c.w) + " Image Length: " + std::to_string(c.h)),
                  std::string::npos)
            << ti.out;
        EXPECT_NE(ti.out.find("Rows/Strip: " + std::to_string(c.rows)), std::string::npos) << ti.out;
        const decoded d = pillow(path);
        EXPECT_EQ(d.mode, "P");
        EXPECT_TRUE(same_pixels(d, s));
    }
}

TEST(TifWriter, MoreThan256ColoursKeepTheFirstAndMapTheRestToTheNearest)
{
    // 300 colours in row order: greys 0..255 step 1 in the red channel are
    // the first 256; then colours near some of them and one far from all.
    std::vector<raster::Color> colours;
    for (int i = 0; i < 256; ++i)
        colours.push_back(raster::rgb(i, 0, 0));
    for (int i = 0; i < 43; ++i)
        colours.push_back(raster::rgb(i * 5, 3, 0));  // near red i*5
    colours.push_back(raster::rgb(0, 255, 255));      // far from every red
    // 20 x 15 is 300 pixels, one for each colour, so the palette fills with the 256 reds before
    // the other 44 colours are met.
    const raster::Surface s = palette_picture(20, 15, colours);
    tif_palette pal;
    tif_palette_read(pal, s, 20, 15);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(pal.color[i], raster::rgb(i, 0, 0));
        // The map's 16-bit levels are the 8-bit ones times 256, so 255 becomes 65280 and not
        // 65535.
        EXPECT_EQ(pal.red[i], i * 256);
    }
    // Near: red i*5 with green 3 is 768 from entry i*5 (the first that close).
    for (int i = 0; i < 43; ++i)
        EXPECT_EQ(tif_nearest(pal, 0, i * 5, 3), i * 5) << i;
    // Within 15 stops at once; nothing within 10000 gives 255.
    EXPECT_EQ(tif_nearest(pal, 0, 17, 0), 17);
    // The arguments run blue, red, green, so this is the cyan that ends the list. The 255 returned
    // is also the index of the brightest red, which the file check below relies on.
    EXPECT_EQ(tif_nearest(pal, 255, 0, 255), 255);
    scratch_dir dir;
    const std::string path = dir.file("many.tif");
    ASSERT_EQ(write_tif(path, s), 0);
    const decoded d = pillow(path);
    ASSERT_TRUE(d.ok);
    for (std::size_t k = 0; k < d.pixels.size(); ++k) {
        const std::size_t c = k % colours.size();
        raster::Color want = colours[c];
        // Colour 266, for example, is red 50 with green 3, and comes back as entry 50, a pure red.
        if (c >= 256 && c < 299)
            want = raster::rgb(int(c - 256) * 5, 0, 0);
        if (c == 299)
            want = raster::rgb(255, 0, 0);  // index 255
        EXPECT_EQ(d.pixels[k], want) << k;
    }
    // Exactly 256 colours come back exactly, the last one included (index
    // 255, although red 254 lies within 10000 of it).
    const raster::Surface all =
        palette_picture(16, 16, std::vector<raster::Color>(colours.begin(), colours.begin() + 256));
    ASSERT_EQ(write_tif(path, all), 0);
    EXPECT_TRUE(same_pixels(pillow(path), all));
    // A point outside the source adds nothing: a 2 x 2 source read at 4 x 4.
    tif_palette small;
    // The picture has only two colours, so if points outside it were read as a colour, the third
    // entry would no longer be free.
    tif_palette_read(small, palette_picture(2, 2, {0x111111, 0x222222}), 4, 4);
    EXPECT_EQ(small.color[0], 0x111111u);
    EXPECT_EQ(small.color[1], 0x222222u);
    EXPECT_EQ(small.color[2], TIF_FREE);
}

TEST(TifWriter, WriteAndSeekFailuresReportTheirTexts)
{
    const raster::Surface s = palette_picture(30, 20, {0xFFFFFF, 0});
    {
        const int full = plat_open("/dev/full", PLAT_WRONLY);
        ASSERT_GE(full, 0);
        out_capture cap;
        EXPECT_EQ(tif_writefile(s, s, full, nullptr), 1);
        EXPECT_EQ(cap.text(), "Error writing to tif file...\n");
        plat_close(full);
    }
    {
        // A pipe takes the bytes but cannot be positioned.
        int p[2];
        // Nothing reads the pipe during the test, so its capacity is raised first: a write that
        // did not fit would block for good. Seeking on a pipe fails, which leads to the second
        // text.
        ASSERT_EQ(::pipe(p), 0);
        ::fcntl(p[1], F_SETPIPE_SZ, 1 << 20);
        out_capture cap;
        last_box.clear();
        // The text reaches the callback without a newline, and the capture shows that nothing is
        // printed besides.
        EXPECT_EQ(tif_writefile(s, s, p[1], record_box), 1);
        EXPECT_EQ(last_box, "Error seeking to tif file...");
        EXPECT_EQ(cap.text(), "");
        ::close(p[0]);
        ::close(p[1]);
    }
    scratch_dir dir;
    out_capture cap;
    // A picture without width is refused with the same status as a failed write, but with no text.
    EXPECT_EQ(write_tif(dir.file("e.tif"), raster::Surface(0, 3)), 1);
    EXPECT_EQ(cap.text(), "");
}
