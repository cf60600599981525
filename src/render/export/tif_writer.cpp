// The TIFF writer: a captured picture as a big-endian palette TIFF of at
// most 256 colours, its rows PackBits-coded in chunks of 127 bytes and
// grouped into strips, followed by one directory of 14 entries, the strip
// tables and the colour map.
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "zanto/render_export/imgexport.h"
#include "zanto/platform/platform.h"

namespace {

// Carries an index into the texts of tif_error up to the single catch in tif_writefile.
struct tif_fail {
    int number;
};

// High byte first, as the "MM" at the start of the file announces.
void put16(std::vector<unsigned char>& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

void put32(std::vector<unsigned char>& b, std::uint32_t v)
{
    b.push_back(static_cast<unsigned char>(v >> 24));
    b.push_back(static_cast<unsigned char>(v >> 16));
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

// A short write counts as a failure.
void write_all(const tif_state& st, const std::vector<unsigned char>& b)
{
    if (b.empty())
        return;
    if (plat_write(st.fd, b.data(), b.size()) != static_cast<long>(b.size()))
        throw tif_fail{0};
}

// A directory entry: tag, type (3 SHORT, 4 LONG), count, value.  A single
// SHORT sits in the first two bytes of the value field.
void entry(std::vector<unsigned char>& b, unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value)
{
    put16(b, tag);
    put16(b, type);
    put32(b, count);
    if (type == 3 && count == 1 && value < 65536) {
        put16(b, value);
        put16(b, 0);
    } else {
        put32(b, value);
    }
}

// The strips: each row's pixels mapped to palette indices, PackBits-coded and
// written strip by strip; the byte count of every strip is kept.
void tif_strips(tif_state& st, const raster::Surface& pic)
{
    std::vector<unsigned char> indices, code;
    try {
        indices.resize(static_cast<std::size_t>(st.width));
        code.reserve(static_cast<std::size_t>(st.width) * static_cast<std::size_t>(st.rowsperstrip) * 3 / 2 + 16);
    } catch (const std::bad_alloc&) {
        throw tif_fail{1};
    }
    // tif_nearest is a function of the colour alone: one search per colour.
    std::unordered_map<std::uint32_t, unsigned char> known;
    // The previous pixel's colour and index, so that a run of one colour needs no lookup in known.
    std::uint32_t lastcolor = TIF_FREE;
    unsigned char lastindex = 0;
    std::uint32_t count = 0;
    int inStrip = 0;
    for (int y = 0; y < st.height; ++y) {
        const std::uint32_t* src = &pic.pixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(st.width)];
        for (int x = 0; x < st.width; ++x) {
            const std::uint32_t c = src[x];
            if (c != lastcolor) {
                auto it = known.find(c);
                if (it == known.end()) {
                    // The arguments go blue, red, green, not in the usual order.
                    const int k = tif_nearest(st.palette, static_cast<int>(c & 255), static_cast<int>((c >> 16) & 255),
                                              static_cast<int>((c >> 8) & 255));
                    it = known.emplace(c, static_cast<unsigned char>(k)).first;
                }
                lastcolor = c;
                lastindex = it->second;
            }
            indices[static_cast<std::size_t>(x)] = lastindex;
        }
        // The buffer may already hold earlier rows of this strip, so only the growth is counted.
        const std::size_t before = code.size();
        if (!tif_packrow(indices.data(), st.width, code))
            throw tif_fail{3};
        count += static_cast<std::uint32_t>(code.size() - before);
        // The last row closes its strip even when that strip has fewer rows than the others.
        if (++inStrip == st.rowsperstrip || y == st.height - 1) {
            write_all(st, code);
            code.clear();
            st.bytecounts.push_back(count);
            count = 0;
            inStrip = 0;
        }
    }
}

}  // namespace

// Aims at strips of about 16000 pixels, then adds rows in steps of 30 until height / r is at most
// 184. For 8000 by 10000, r starts at 2 and passes 32 (312) to stop at 62 (161). A picture that
// would fit in one strip is cut into thirds instead: 100 by 90 gives 160, then 30.
int tif_rowsperstrip(int width, int height)
{
    const int samples = 1;
    int r = width > 0 ? 16000 / (samples * width) : 1;
    // Pictures wider than 16000 pixels would get no rows at all.
    if (r < 1)
        r = 1;
    while (height / r > 184)
        r += 30;
    if (r >= height)
        r = height / 3;
    // Pictures under 3 pixels high likewise.
    return r < 1 ? 1 : r;
}

// Takes the first 256 distinct colours in reading order, within the given size; later ones are
// left to tif_nearest. Points outside source are skipped. Components are scaled by 256 to the 16
// bits of a TIFF colour map, so 255 becomes 65280.
void tif_palette_read(tif_palette& pal, const raster::Surface& source, int width, int height)
{
    for (int k = 0; k < 256; ++k) {
        pal.color[k] = TIF_FREE;
        pal.red[k] = pal.green[k] = pal.blue[k] = 0;
    }
    // Colours already met, for a lookup per pixel instead of a search.
    std::unordered_map<std::uint32_t, int> met;
    int used = 0;
    std::uint32_t last = TIF_FREE;
    for (int y = 0; y < height && used < 256; ++y) {
        for (int x = 0; x < width && used < 256; ++x) {
            const std::uint32_t c = source.contains(x, y) ? source.at(x, y) : TIF_FREE;
            if (c == TIF_FREE || c == last)
                continue;
            last = c;
            if (!met.emplace(c, used).second)
                continue;
            pal.color[used] = c;
            pal.red[used] = static_cast<std::uint16_t>(((c >> 16) & 255) * 256);
            pal.green[used] = static_cast<std::uint16_t>(((c >> 8) & 255) * 256);
            pal.blue[used] = static_cast<std::uint16_t>((c & 255) * 256);
            ++used;
        }
    }
}

// Finds the entry with the smallest sum of component differences, the lowest index winning a tie.
// Both sides are scaled by 256, so a distance of 15 or less can only be an exact match. Distances
// of 10000 or more are not accepted: components may differ by 39 in all (9984) but not by 40
// (10240), and then the answer is 255. Free entries take part as black.
int tif_nearest(const tif_palette& pal, int blue, int red, int green)
{
    const long R = static_cast<long>(red) * 256, G = static_cast<long>(green) * 256, B = static_cast<long>(blue) * 256;
    long best = 10000;
    int index = 255;
    for (int k = 0; k < 255; ++k) {
        const long d = std::labs(R - pal.red[k]) + std::labs(G - pal.green[k]) + std::labs(B - pal.blue[k]);
        if (d < best) {
            best = d;
            index = k;
        }
        if (d <= 15)
            return k;
    }
    // The 256th colour of a picture of 256 colours is entry 255 itself;
    // without this it would take a neighbour among the first 255.
    const long d = std::labs(R - pal.red[255]) + std::labs(G - pal.green[255]) + std::labs(B - pal.blue[255]);
    if (pal.color[255] != TIF_FREE && d <= 15)
        return 255;
    return index;
}

// Codes 1 to 127 bytes and returns the coded length, or 0 for a count out of range. Runs of three
// or more become a repeat; shorter ones are held in pending, since whether they are best written
// as pairs or as a literal depends on what follows. The bytes 7 7 7 7 1 2 2 3 give 253 7, then 3 1
// 2 2 3.
int tif_packbits(const unsigned char* bytes, unsigned char* out, int count)
{
    if (count < 1 || count > 127)
        return 0;
    int n = 0;
    // Pending: none, a literal of bytes [start, start + L), or P bytes of
    // pairs starting at start.
    enum { NONE, LITERAL, PAIRS } pending = NONE;
    int start = 0, L = 0;
    auto flush_literal = [&] {
        out[n++] = static_cast<unsigned char>(L - 1);
        std::memcpy(out + n, bytes + start, static_cast<std::size_t>(L));
        n += L;
    };
    // Each pair is a repeat of two, count byte 255, so a row of pairs saves the one byte a literal
    // would need for its head.
    auto flush_pairs = [&] {
        for (int i = 0; i < L; i += 2) {
            out[n++] = 255;
            out[n++] = bytes[start + i];
        }
    };
    int i = 0;
    while (i < count) {
        int k = 1;
        while (i + k < count && bytes[i + k] == bytes[i])
            ++k;
        if (k >= 3) {
            if (pending == LITERAL)
                flush_literal();
            else if (pending == PAIRS)
                flush_pairs();
            // The count byte is 1 - k modulo 256: 254 for a run of 3, 130 for one of 127.
            out[n++] = static_cast<unsigned char>(1 - k);
            out[n++] = bytes[i];
            pending = NONE;
        } else if (pending == NONE) {
            pending = k == 1 ? LITERAL : PAIRS;
            start = i;
            L = k;
        } else if (pending == LITERAL) {
            // A pair inside a literal costs two bytes, just as a repeat would, and leaves the
            // literal unbroken.
            L += k;
        } else if (k == 1) {  // pairs, then a single byte: all one literal
            // The start still marks the first pair, so the literal takes in all the pairs held so
            // far.
            pending = LITERAL;
            L += 1;
        } else {
            L += 2;
        }
        i += k;
    }
    if (pending == LITERAL)
        flush_literal();
    else if (pending == PAIRS)
        flush_pairs();
    return n;
}

// Cuts the row into pieces of 127 bytes, so 300 pixels are coded as 127, 127 and 46. No code
// crosses from one row into the next, because each call starts afresh.
bool tif_packrow(const unsigned char* row, int count, std::vector<unsigned char>& out)
{
    // Literals are parted by runs that save at least a byte each, so a piece grows by one byte at
    // most, to 128.
    unsigned char code[127 + 127 / 2 + 2];
    for (int at = 0; at < count; at += 127) {
        const int n = tif_packbits(row + at, code, count - at < 127 ? count - at : 127);
        if (n == 0)
            return false;
        out.insert(out.end(), code, code + n);
    }
    return true;
}

// An unknown number falls back to the write error text.
void tif_error(int number, const tif_state& st)
{
    static const char* const texts[] = {"Error writing to tif file...", "Error Allocating memory...",
                                        "Error Creating tif file...", "Compression error...",
                                        "Error seeking to tif file..."};
    img_report(number >= 0 && number <= 4 ? texts[number] : texts[0], st.msgbox);
}

// Returns 0 on success and 1 on failure. The fd must be seekable and stand at the start of the
// file, since the offsets written count from there. An empty picture fails without a message and
// before anything is written. The palette comes from source, the pixels from picture.
int tif_writefile(const raster::Surface& picture, const raster::Surface& source, int fd, img_msgboxfn msgbox)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return 1;
    tif_state st;
    st.width = picture.width();
    st.height = picture.height();
    st.fd = fd;
    st.msgbox = msgbox;
    tif_palette_read(st.palette, source, st.width, st.height);
    st.rowsperstrip = tif_rowsperstrip(st.width, st.height);
    try {
        std::vector<unsigned char> b;
        b.push_back('M');
        b.push_back('M');
        put16(b, 42);
        // Holds the place of the directory's offset, which is known only once the strips are
        // written.
        put32(b, 0);
        write_all(st, b);
        tif_strips(st, picture);
        // The position after the strips is where the directory goes; it must fit the 32-bit offset
        // field at byte 4.
        const std::int64_t A = plat_seek(fd, 0, 1);
        if (A < 0 || A > 0xFFFFFFF0 || plat_seek(fd, 4, 0) != 4)
            throw tif_fail{4};
        b.clear();
        put32(b, static_cast<std::uint32_t>(A));
        write_all(st, b);
        // Back to the end of the strips: the offsets below all rest on the directory starting at
        // A.
        if (plat_seek(fd, A, 0) != A)
            throw tif_fail{4};
        const std::uint32_t a = static_cast<std::uint32_t>(A);
        const std::uint32_t n = static_cast<std::uint32_t>(st.bytecounts.size());
        const std::uint32_t w = static_cast<std::uint32_t>(st.width), h = static_cast<std::uint32_t>(st.height);
        b.clear();
        // The 192 in the offsets below is this count (2 bytes), 14 entries of 12, the closing zero
        // (4) and nine SHORTs (18). Adding an entry changes both 14 and 192. Entries must stay in
        // ascending order of tag.
        put16(b, 14);
        entry(b, 256, 3, 1, w);
        entry(b, 257, 3, 1, h);
        entry(b, 258, 3, 1, 8);
        entry(b, 259, 3, 1, 32773);
        entry(b, 262, 3, 1, 3);
        // A single strip's offset and count stand in the entries themselves.
        entry(b, 273, 4, n, n == 1 ? 8 : a + 192);
        entry(b, 274, 3, 1, 1);
        entry(b, 277, 3, 1, 1);
        entry(b, 278, 3, 1, static_cast<std::uint32_t>(st.rowsperstrip));
        entry(b, 279, 4, n, n == 1 ? st.bytecounts[0] : a + 192 + 4 * n);
        entry(b, 280, 3, 1, 0);
        entry(b, 281, 3, 1, 255);
        entry(b, 284, 3, 1, 1);
        // The colour map follows the two strip tables of 4 * n bytes each; they are written even
        // for a single strip, so the 8 * n holds there too. With three strips the tables stand at
        // a + 192 and a + 204, the map at a + 216.
        entry(b, 320, 3, 768, a + 192 + 8 * n);
        put32(b, 0);
        for (unsigned v : {8u, 0u, 255u})
            for (int i = 0; i < 3; ++i)
                put16(b, v);
        // Strips lie end to end after the 8-byte header: counts of 500 and 620 give offsets 8 and
        // 508.
        std::uint32_t offset = 8;
        for (std::uint32_t c : st.bytecounts) {
            put32(b, offset);
            offset += c;
        }
        for (std::uint32_t c : st.bytecounts)
            put32(b, c);
        // A TIFF colour map holds all the reds, then all the greens, then all the blues: 768
        // values.
        for (const std::uint16_t* comp : {st.palette.red, st.palette.green, st.palette.blue})
            for (int k = 0; k < 256; ++k)
                put16(b, comp[k]);
        write_all(st, b);
    } catch (const tif_fail& f) {
        tif_error(f.number, st);
        return 1;
    }
    return 0;
}
