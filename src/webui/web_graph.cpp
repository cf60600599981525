// The Graph window's frames (see web_graph.h).
#include "web_graph.h"

#include <zlib.h>

#include <map>
#include <vector>

#include "web_server.h"
#include "zanto/pal/pal_canvas.h"

namespace {

// Least time in milliseconds between two frames of the same graph, unless a whole flush is asked
// for.
constexpr std::uint32_t FRAME_MS = 100;

// The bitmap serial and tick of the last frame sent; both mean something only once sent is true.
struct graph_state {
    std::uint64_t serial = 0;
    std::uint32_t sent_at = 0;
    bool sent = false;
};
std::map<pal_hwnd, graph_state> graphs;
// One timer serves all graphs, and 0 means none is running.
std::uintptr_t pacer = 0;  // the timer that wakes the pump for a held-back frame

// Most significant byte first, as PNG requires: 258 is written as 00 00 01 02.
void put32(std::string& s, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// The length counts the data alone, while the CRC covers the four kind bytes and the data but not
// the length.
void chunk(std::string& out, const char* kind, const std::string& data)
{
    put32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(kind, 4);
    body += data;
    out += body;
    put32(out, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

void wake(pal_hwnd, unsigned, std::uintptr_t id, std::uint32_t)
{
    // Nothing to do here: the pump's next pass flushes the held-back frame.
    pal_killtimer(0, id);
    if (id == pacer)
        pacer = 0;
}

}  // namespace

// Takes 0x00RRGGBB pixels, width * height of them, row by row. Each row becomes a filter byte and
// three bytes per pixel, so a 2 by 2 image packs 14 bytes before compression. Empty when
// compression fails.
std::string web_png(int width, int height, const std::uint32_t* pixels)
{
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            raw += static_cast<char>((row[x] >> 16) & 0xff);
            raw += static_cast<char>((row[x] >> 8) & 0xff);
            raw += static_cast<char>(row[x] & 0xff);
        }
    }
    // Room for the worst case; compress2 then puts the real size here and the buffer is cut to it.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string z(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 1) != Z_OK)
        return {};
    z.resize(size);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put32(ihdr, static_cast<std::uint32_t>(width));
    put32(ihdr, static_cast<std::uint32_t>(height));
    // The explicit length matters: without it the string would end at the first NUL byte.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, truecolour, deflate, no filter choice, no interlace
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", "");
    return out;
}

// With the states gone, the next flush of each graph sends its frame even if the serial has not
// changed.
void web_graph_reset() { graphs.clear(); }

void web_graph_flush(pal_hwnd graph, bool whole)
{
    const pal_bitmap& b = pal_canvas_bitmap(graph);
    if (b.width <= 0 || b.height <= 0 ||
        b.pixels.size() < static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height))
        return;
    graph_state& g = graphs[graph];
    if (!whole && g.sent && g.serial == b.serial)
        return;
    const std::uint32_t now = pal_ticks();
    // Unsigned subtraction stays right when the tick counter wraps. A frame sent at 1000 and
    // changed at 1030 waits 70 ms more; the stored serial is left alone, so the later pass still
    // sees a change.
    if (!whole && g.sent && now - g.sent_at < FRAME_MS) {
        // Too soon: the frame waits, and a timer makes sure the pump comes back for it.
        if (!pacer)
            pacer = pal_settimer(0, 0, FRAME_MS - (now - g.sent_at), wake);
        return;
    }
    std::string msg;
    // The window handle leads the message, ahead of the PNG bytes.
    put32(msg, graph);
    msg += web_png(b.width, b.height, b.pixels.data());
    web_sendpagebinary(msg);
    g.serial = b.serial, g.sent_at = now, g.sent = true;
}
