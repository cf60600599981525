// The virtual printer's PostScript: one deflated, ASCII85-encoded RGB image
// per page.  The image reads its data through two filters on the file; after
// the image both filters are read to their ends, so that nothing of the
// encoded data is left for the interpreter to scan as program text.
#include <cstdio>
#include <cstring>
#include <vector>

#include "zanto/platform/platform.h"
#include "zanto/render_export/prnpages.h"

namespace {

constexpr std::size_t FLUSH_AT = 1 << 16;

// Gathers text in pending and writes it out whole once it reaches 65536 bytes. A failed or short
// write sets failed for good: from then on text is dropped, so callers can make a row of calls and
// test failed once at the end.
void put(prn_psfile& f, const std::string& s)
{
    if (f.failed)
        return;
    f.pending += s;
    if (f.pending.size() >= FLUSH_AT) {
        if (plat_write(f.fd, f.pending.data(), f.pending.size()) != static_cast<long>(f.pending.size()))
            f.failed = true;
        f.pending.clear();
    }
}

// Writes what put has left below its threshold. The buffer is emptied on failure too, and the
// result also reports a write that failed earlier.
bool flush(prn_psfile& f)
{
    if (!f.failed && !f.pending.empty()) {
        if (plat_write(f.fd, f.pending.data(), f.pending.size()) != static_cast<long>(f.pending.size()))
            f.failed = true;
    }
    f.pending.clear();
    return !f.failed;
}

// ASCII85 of a byte stream, lines of at most 75 characters.
struct a85 {
    explicit a85(prn_psfile& file) : f(file) {}
    prn_psfile& f;
    unsigned char group[4] = {};
    int n = 0;
    // Characters on the current output line. It is kept apart from line, which is emptied every
    // 4096 bytes or so in the middle of an output line.
    int column = 0;
    std::string line;

    void emit(const char* s, int len)
    {
        for (int i = 0; i < len; ++i) {
            line.push_back(s[i]);
            if (++column == 75) {
                line.push_back('\n');
                column = 0;
            }
        }
        if (line.size() >= 4096) {
            put(f, line);
            line.clear();
        }
    }
    // Codes the group as a big-endian number in base 85, filling the digits from the last to the
    // first. A group of 1 to 3 bytes, padded with zeros by end, gives one character more than it
    // has bytes: the single byte 0x41 becomes 0x41000000, whose first two digits 20 and 75 are
    // written as "5l".
    void word(int bytes)
    {
        std::uint32_t v = (std::uint32_t(group[0]) << 24) | (std::uint32_t(group[1]) << 16) |
                          (std::uint32_t(group[2]) << 8) | group[3];
        // The short form "z" stands for four zero bytes, so a short final group of zeros must be
        // spelt out.
        if (bytes == 4 && v == 0) {
            emit("z", 1);
            return;
        }
        char c[5];
        for (int i = 4; i >= 0; --i) {
            c[i] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        emit(c, bytes + 1);
    }
    // Bytes that do not fill a group wait in it for the next call, so the deflated data may arrive
    // in pieces of any length.
    void add(const unsigned char* p, std::size_t len)
    {
        for (std::size_t i = 0; i < len; ++i) {
            group[n++] = p[i];
            if (n == 4) {
                word(4);
                n = 0;
            }
        }
    }
    // Must be called once, after the last add: it codes the leftover bytes and writes the "~>"
    // that ends the data for the ASCII85 filter.
    void end()
    {
        if (n > 0) {
            for (int i = n; i < 4; ++i)
                group[i] = 0;
            word(n);
        }
        line += "~>\n";
        put(f, line);
        line.clear();
    }
};

}  // namespace

bool prn_psbegin(prn_psfile& f, const char* title)
{
    char buf[512];
    // The page size in points, rounded to the nearest: 8.27 by 11.69 inches gives 595 by 842.
    const int w = static_cast<int>(f.width_in * 72 + 0.5), h = static_cast<int>(f.height_in * 72 + 0.5);
    put(f, "%!PS-Adobe-3.0\n%%Creator: Zanto\n");
    // The title is a comment line: control characters would end it early.
    std::string t = title ? title : "";
    for (char& c : t)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = ' ';
    put(f, "%%Title: " + t.substr(0, 200) + "\n");
    std::snprintf(buf, sizeof buf,
                  "%%%%BoundingBox: 0 0 %d %d\n%%%%DocumentMedia: Plain %d %d 0 () ()\n"
                  "%%%%LanguageLevel: 3\n%%%%DocumentData: Clean7Bit\n%%%%Pages: (atend)\n"
                  "%%%%EndComments\n%%%%BeginProlog\n%%%%EndProlog\n%%%%BeginSetup\n"
                  "<< /PageSize [%d %d] >> setpagedevice\n%%%%EndSetup\n",
                  w, h, w, h, w, h);
    put(f, buf);
    return !f.failed;
}

// Writes one page as a single deflate stream coded straight into the file's text. Any failure is
// kept in f.failed, which makes later pages return false at once.
bool prn_pspage(prn_psfile& f, const raster::Surface& page)
{
    if (f.failed)
        return false;
    ++f.pages;
    const int W = page.width(), H = page.height();
    const double pw = f.width_in * 72, ph = f.height_in * 72;
    char buf[768];
    // The braces make the interpreter read the whole procedure before exec runs it, so the image
    // data can begin right after that line. The matrix, with its negative height, puts the first
    // row at the top of the unit square, which scale has stretched to the page.
    std::snprintf(buf, sizeof buf,
                  "%%%%Page: %d %d\nsave\n%.4f %.4f scale\n/DeviceRGB setcolorspace\n"
                  "/Zf currentfile /ASCII85Decode filter def\n/Zd Zf /FlateDecode filter def\n"
                  "{ << /ImageType 1 /Width %d /Height %d /BitsPerComponent 8 /Decode [0 1 0 1 0 1]\n"
                  "/ImageMatrix [%d 0 0 %d 0 %d] /DataSource Zd >> image Zd flushfile Zf flushfile } exec\n",
                  f.pages, f.pages, pw, ph, W, H, W, -H, H);
    put(f, buf);
    a85 enc{f};
    z_stream zs{};
    if (deflateInit(&zs, 6) != Z_OK) {
        f.failed = true;
        return false;
    }
    std::vector<unsigned char> row(std::size_t(W) * 3), out(65536);
    bool ok = true;
    // One pass more than there are rows: the last has no input and only finishes the stream.
    for (int y = 0; y <= H && ok; ++y) {
        const bool last = y == H;
        if (!last) {
            for (int x = 0; x < W; ++x) {
                const raster::Color c = page.at(x, y);
                row[std::size_t(3 * x)] = static_cast<unsigned char>(c >> 16);
                row[std::size_t(3 * x + 1)] = static_cast<unsigned char>(c >> 8);
                row[std::size_t(3 * x + 2)] = static_cast<unsigned char>(c);
            }
            zs.next_in = row.data();
            zs.avail_in = static_cast<uInt>(row.size());
        } else {
            zs.next_in = nullptr;
            zs.avail_in = 0;
        }
        int rc;
        do {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
            // Z_BUF_ERROR is let through: it only says there was nothing left to do, as when the
            // call before filled the buffer exactly.
            if (rc == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            enc.add(out.data(), out.size() - zs.avail_out);
        } while (zs.avail_out == 0 || (last && rc != Z_STREAM_END));
    }
    deflateEnd(&zs);
    if (!ok) {
        f.failed = true;
        return false;
    }
    enc.end();
    // The restore takes the object that save left on the stack and undoes the scaling and the
    // filter names before the page is shown.
    put(f, "restore\nshowpage\n");
    return !f.failed;
}

// Supplies the page count that the header put off with "(atend)", then forces out the buffered
// text. Only this result tells whether the whole file was written; fd stays open.
bool prn_psend(prn_psfile& f)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%%%%Trailer\n%%%%Pages: %d\n%%%%EOF\n", f.pages);
    put(f, buf);
    return flush(f);
}
