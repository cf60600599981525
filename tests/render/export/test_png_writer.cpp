// The PNG writer: the file's chunks read back here, checked by pngcheck,
// decoded by Pillow and, independently, inflated with zlib row by row.
#include <zlib.h>

#include <cstring>
#include <random>

#include "export_fixture.h"
#include "zanto/platform/plat_raw.h"
#include "zanto/output/print.h"

using namespace extest;

namespace {

// One chunk as stored: data is the payload alone, and crc is the value read from the file, which
// covers the type and the payload but not the length.
struct chunk {
    std::string type;
    bytes data;
    std::uint32_t crc = 0;
};

// PNG numbers are big-endian. Each byte is widened to unsigned before its shift, since a byte of
// 0x80 or more moved up 24 places would overflow a signed int.
std::uint32_t get32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The chunks after the signature; every CRC checked against zlib's crc32.
std::vector<chunk> chunks_of(const bytes& f)
{
    std::vector<chunk> out;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_GE(f.size(), 8u);
    // A file without the signature gives an empty list, so callers assert the number of chunks
    // before they index it.
    if (f.size() < 8 || std::memcmp(f.data(), sig, 8) != 0) {
        ADD_FAILURE() << "no PNG signature";
        return out;
    }
    std::size_t at = 8;
    // A chunk takes 12 bytes besides its payload: length, type and CRC, four each. An IEND, having
    // no payload, is exactly 12.
    while (at + 12 <= f.size()) {
        const std::uint32_t n = get32(&f[at]);
        chunk c;
        c.type.assign(reinterpret_cast<const char*>(&f[at + 4]), 4);
        // A length that runs past the end of the file stops the walk with the position unmoved, so
        // the size check after the loop reports it.
        if (at + 12 + n > f.size())
            break;
        c.data.assign(f.begin() + long(at + 8), f.begin() + long(at + 8 + n));
        c.crc = get32(&f[at + 8 + n]);
        // The sum starts at the type, four bytes past the length, hence 4 + n bytes.
        const uLong z = crc32(crc32(0, nullptr, 0), &f[at + 4], 4 + n);
        EXPECT_EQ(c.crc, z) << c.type;
        out.push_back(std::move(c));
        at += 12 + n;
    }
    // Holds only if the last chunk ends exactly at the end of the file; cut-off chunks and stray
    // trailing bytes both fail here.
    EXPECT_EQ(at, f.size());
    return out;
}

int write_png(const std::string& path, const raster::Surface& s)
{
    return write_with(path, [&](int fd) { return png_writefile(s, fd, nullptr); });
}

// The filtered rows deflate would be given: a 0 and the row's RGB bytes.
bytes filtered_rows(const raster::Surface& s)
{
    // Built from the surface and not from the file, so it can serve as the expected value. A 3 x 2
    // picture gives 2 * (1 + 9) = 20 bytes.
    bytes b;
    for (int y = 0; y < s.height(); ++y) {
        b.push_back(0);
        for (int x = 0; x < s.width(); ++x) {
            const raster::Color c = s.at(x, y);
            b.push_back(c >> 16 & 255);
            b.push_back(c >> 8 & 255);
            b.push_back(c & 255);
        }
    }
    return b;
}

// The callback takes nothing but the text, so what it heard is kept in a global; a test clears it
// before the call it watches.
std::string last_box;
void record_box(const char* text) { last_box = text; }

}  // namespace

// Each size goes through four readers: the chunk walk above, zlib on the joined IDAT data,
// pngcheck's listing and Pillow's pixels. The 400 x 300 picture is the one expected to fill more
// than one IDAT.
TEST(PngWriter, LayoutRowsAndPixelsAgreeWithPngcheckPillowAndZlib)
{
    scratch_dir dir;
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{400, 300}, Case{1, 1}, Case{3, 2}, Case{801, 7}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const raster::Surface s = test_picture(c.w, c.h, unsigned(c.w));
        const std::string path = dir.file("p.png");
        ASSERT_EQ(write_png(path, s), 0);
        const bytes f = read_file(path);
        const std::vector<chunk> ch = chunks_of(f);
        // IHDR, PLTE, at least one IDAT and IEND; the indexing below relies on this.
        ASSERT_GE(ch.size(), 4u);
        // IHDR: width, height, 8-bit RGB, no interlace.
        EXPECT_EQ(ch[0].type, "IHDR");
        ASSERT_EQ(ch[0].data.size(), 13u);
        EXPECT_EQ(get32(&ch[0].data[0]), std::uint32_t(c.w));
        EXPECT_EQ(get32(&ch[0].data[4]), std::uint32_t(c.h));
        EXPECT_EQ(bytes(ch[0].data.begin() + 8, ch[0].data.end()), (bytes{8, 2, 0, 0, 0}));
        // PLTE of 256 black entries.
        EXPECT_EQ(ch[1].type, "PLTE");
        EXPECT_EQ(ch[1].data, bytes(768, 0));
        // IDATs of exactly 32000 bytes but the last; IEND with its fixed CRC.
        bytes z;
        // The IEND is left out by i + 1, and i + 2 < size holds for every IDAT but the last. With
        // five chunks, index 2 must be full and index 3 may be shorter.
        for (std::size_t i = 2; i + 1 < ch.size(); ++i) {
            EXPECT_EQ(ch[i].type, "IDAT");
            if (i + 2 < ch.size()) {
                EXPECT_EQ(ch[i].data.size(), 32000u);
            } else {
                EXPECT_LE(ch[i].data.size(), 32000u);
            }
            z.insert(z.end(), ch[i].data.begin(), ch[i].data.end());
        }
        EXPECT_EQ(ch.back().type, "IEND");
        EXPECT_EQ(bytes(f.end() - 4, f.end()), (bytes{0xAE, 0x42, 0x60, 0x82}));
        // Inflated: rows of 1 + 3 * width bytes, filter 0, the top row first.
        bytes raw(std::size_t(c.h) * (1 + 3 * std::size_t(c.w)) + 1);
        // On entry the room in raw, on return the inflated size. The one byte to spare lets a
        // stream that is a byte too long still inflate and then fail the comparison with its real
        // length.
        uLongf rawlen = raw.size();
        ASSERT_EQ(uncompress(raw.data(), &rawlen, z.data(), z.size()), Z_OK);
        raw.resize(rawlen);
        EXPECT_EQ(raw, filtered_rows(s));
        if (c.w == 400) {
            EXPECT_EQ(rawlen, 300u * 1201u);
        }
        // pngcheck lists the same and finds nothing wrong.
        const run_result pc = run("pngcheck -v '" + path + "'");
        EXPECT_EQ(pc.status, 0) << pc.out;
        EXPECT_NE(pc.out.find("No errors detected"), std::string::npos) << pc.out;
        EXPECT_NE(pc.out.find(std::to_string(c.w) + " x " + std::to_string(c.h) + " image, 24-bit RGB"),
                  std::string::npos)
            << pc.out;
        // pngcheck gives the offset of a chunk's type. The signature's 8 bytes and IHDR's 25 put
        // PLTE at 33, its type at 37 = 0x25; PLTE's 780 bytes put the first IDAT at 813, its type
        // at 817 = 0x331.
        EXPECT_NE(pc.out.find("chunk PLTE at offset 0x00025, length 768"), std::string::npos) << pc.out;
        if (c.w == 400) {
            EXPECT_NE(pc.out.find("chunk IDAT at offset 0x00331, length 32000"), std::string::npos) << pc.out;
        }
        EXPECT_NE(pc.out.find("chunk IEND at offset"), std::string::npos) << pc.out;
        // Pillow sees the surface's pixels, top row first.
        const decoded d = pillow(path);
        EXPECT_EQ(d.mode, "RGB");
        EXPECT_TRUE(same_pixels(d, s));
    }
}

// When the data fills the last 32000-byte IDAT exactly, the writer still adds one of length zero.
// Readers must accept that file, and the chunk count pins the behaviour.
TEST(PngWriter, CompressedDataOfExactly32000BytesEndsWithAnEmptyIdat)
{
    // Noise pictures of 200 x 200 pixels: the first `noisy` pixels take
    // random channel values 0 to 3, the rest is white.  The deflated size
    // grows with `noisy` by less than a byte a pixel; bisect to where it
    // reaches 32000 and look around for a picture that gives exactly 32000
    // (deflate with the writer's parameters, run here), over a few seeds.
    auto picture = [](unsigned seed, int noisy) {
        std::mt19937 gen(seed);
        raster::Surface s(200, 200);
        for (int i = 0; i < 200 * 200; ++i) {
            // All three values are drawn for white pixels too, in separate initialisers so that
            // their order is fixed. Pictures of one seed therefore differ only in where the noise
            // ends.
            const int r = int(gen() % 4), g = int(gen() % 4), b = int(gen() % 4);
            s.set(i % 200, i / 200, i < noisy ? raster::rgb(r, g, b) : raster::Color(0xFFFFFF));
        }
        return s;
    };
    auto deflated = [](const raster::Surface& s) {
        const bytes rows = filtered_rows(s);
        z_stream zs{};
        // These settings must stay equal to the writer's, or the size found here is not the size
        // of its data. A failed start gives 0, which makes the search skip the seed.
        if (deflateInit2(&zs, 6, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            return uLong(0);
        // With deflateBound's room a single Z_FINISH call can complete the stream, so total_out is
        // the whole size.
        bytes out(deflateBound(&zs, rows.size()));
        zs.next_in = const_cast<unsigned char*>(rows.data());
        zs.avail_in = uInt(rows.size());
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        deflate(&zs, Z_FINISH);
        const uLong total = zs.total_out;
        deflateEnd(&zs);
        return total;
    };
    raster::Surface found(1, 1);
    bool have = false;
    for (unsigned seed = 1; seed < 40 && !have; ++seed) {
        int lo = 0, hi = 200 * 200;
        // A seed whose full noise stays under 32000 bytes has no crossing to bisect.
        if (deflated(picture(seed, hi)) < 32000)
            continue;
        // The size at hi is at least 32000 throughout, and lo is the side below it. From 40000
        // pixels the gap closes to 1 in at most 16 steps.
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            (deflated(picture(seed, mid)) < 32000 ? lo : hi) = mid;
        }
        // The size can step over 32000 or waver near it, so the nine counts around the crossing
        // are tried before the next seed.
        for (int n = hi - 4; n <= hi + 4 && !have; ++n) {
            const raster::Surface s = picture(seed, n);
            if (deflated(s) == 32000) {
                found = s;
                have = true;
            }
        }
    }
    ASSERT_TRUE(have) << "no noise picture compressed to exactly 32000 bytes";
    scratch_dir dir;
    const std::string path = dir.file("exact.png");
    ASSERT_EQ(write_png(path, found), 0);
    const std::vector<chunk> ch = chunks_of(read_file(path));
    // IHDR, PLTE, the full IDAT, the empty one and IEND.
    ASSERT_EQ(ch.size(), 5u);
    EXPECT_EQ(ch[2].type, "IDAT");
    EXPECT_EQ(ch[2].data.size(), 32000u);
    EXPECT_EQ(ch[3].type, "IDAT");
    EXPECT_EQ(ch[3].data.size(), 0u);
    EXPECT_EQ(ch[4].type, "IEND");
    const run_result pc = run("pngcheck -v '" + path + "'");
    EXPECT_EQ(pc.status, 0) << pc.out;
    EXPECT_TRUE(same_pixels(pillow(path), found));
}

TEST(PngWriter, CrcContinuesRunsAsZlibsCrc32)
{
    std::mt19937 gen(3);
    bytes data(1000);
    for (auto& b : data)
        b = static_cast<unsigned char>(gen());
    // The lengths cover empty runs as well: 1 splits into 0 and 1 bytes, 17 into 5 and 12. The
    // state carries the sum from the first call to the second.
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 17u, 1000u}) {
        png_state st;
        st.crc = 0;
        // Two runs continue as one.
        png_crc(n / 3, st, data.data());
        const std::uint32_t c = png_crc(n - n / 3, st, data.data() + n / 3);
        EXPECT_EQ(c, crc32(crc32(0, nullptr, 0), data.data(), uInt(n))) << n;
    }
    png_state st;
    const unsigned char iend[] = {'I', 'E', 'N', 'D'};
    // The same four bytes that end every file in the layout test, as IEND has no data to add to
    // the sum.
    EXPECT_EQ(png_crc(4, st, iend), 0xAE426082u);
}

TEST(PngWriter, FailuresReportTheirTextOnceAndPicturesWithoutPixelsAreRefused)
{
    const raster::Surface s = test_picture(40, 30);
    // The device opens normally but fails each write for lack of space, which reaches the writer's
    // error path without filling a disk.
    const int full = plat_open("/dev/full", PLAT_WRONLY);
    ASSERT_GE(full, 0);
    {
        out_capture cap;
        EXPECT_EQ(png_writefile(s, full, nullptr), 1);
        EXPECT_EQ(cap.text(), "Error writing to PNG file...\n");
    }
    {
        // The capture stays in place to show that a text handed to the callback is not printed as
        // well; the callback's copy has no newline.
        out_capture cap;
        last_box.clear();
        EXPECT_EQ(png_writefile(s, full, record_box), 1);
        EXPECT_EQ(last_box, "Error writing to PNG file...");
        EXPECT_EQ(cap.text(), "");
    }
    plat_close(full);
    scratch_dir dir;
    // Either side being zero is enough. The refusal returns 1 like a failed write, but silently
    // and before a byte reaches the file.
    for (const raster::Surface& empty : {raster::Surface(0, 5), raster::Surface(5, 0)}) {
        out_capture cap;
        EXPECT_EQ(write_png(dir.file("e.png"), empty), 1);
        EXPECT_EQ(cap.text(), "");
        EXPECT_TRUE(read_file(dir.file("e.png")).empty());
    }
}
