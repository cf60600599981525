// The picture writers: a captured picture (the Graph window's client area,
// copied from its memory bitmap) saved as an 8-bit truecolour PNG or as a
// palette TIFF of at most 256 colours with PackBits strips.  They write into
// a file descriptor that the caller opened and closes (and erases on
// failure); they never replay the graph.
//
// Errors are reported as the writers' own texts: in a stop message box when
// the caller gives a box routine (the menu's Save Graph), else printed as
// error text (the translator runs).  A writer stops at its first error and
// answers 1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "zanto/raster/raster.h"

// Shows one line in a stop message box; null: errors are printed as error text.
using img_msgboxfn = void (*)(const char* text);
// A writer's error text: in the box, or printed as error text and a new line.
void img_report(const char* text, img_msgboxfn msgbox);

// ---- PNG -------------------------------------------------------------------------------------
inline constexpr std::size_t PNG_OUTBUF = 32000;  // bytes of every full IDAT chunk

struct png_state {
    int width = 0, height = 0;
    int fd = -1;
    img_msgboxfn msgbox = nullptr;
    std::uint32_t crc = 0;  // the running CRC of the chunk being written
    bool crcbuilt = false;
    std::uint32_t crctable[256] = {};
    z_stream zs{};
    std::vector<unsigned char> out;  // the output buffer (PNG_OUTBUF bytes)
    std::vector<unsigned char> row;  // filter byte and 3 * width bytes
};

// The CRC-32 of PNG continuing st.crc over len bytes (st.crc starts at 0 for
// a chunk); builds the table on first use in a file.  Returns the new value,
// which is also left in st.crc.
std::uint32_t png_crc(std::size_t len, png_state& st, const unsigned char* bytes);
// Reports error 0 ("Error writing to PNG file..."), 1 (allocation), 2
// (creating) or 3 (compression).
void png_error(int number, const png_state& st);
// Writes the whole file of the picture into fd: 0, or 1 after reporting the
// error.  A picture without pixels is refused without a message.
int png_writefile(const raster::Surface& picture, int fd, img_msgboxfn msgbox);

// ---- TIFF -----------------------------------------------------------------------------------
inline constexpr std::uint32_t TIF_FREE = 0xFFFFFFFFu;  // a free palette entry; a point outside the picture

struct tif_palette {
    std::uint32_t color[256];                       // 0x00RRGGBB, or TIF_FREE
    std::uint16_t red[256], green[256], blue[256];  // components times 256 (0 when free)
};

struct tif_state {
    int width = 0, height = 0;
    int rowsperstrip = 0;
    int fd = -1;
    img_msgboxfn msgbox = nullptr;
    tif_palette palette{};
    std::vector<std::uint32_t> bytecounts;  // per strip
};

// Rows per strip of a picture: 16000 / width, grown by 30 while more than
// 184 strips would result, a third of the height when that reaches the
// height; at least 1.
int tif_rowsperstrip(int width, int height);
// The palette: the colours met reading source's pixels at (x, y) for y below
// height and x below width in that order, the first 256 kept; points outside
// source read as TIF_FREE and add nothing.
void tif_palette_read(tif_palette& pal, const raster::Surface& source, int width, int height);
// The palette index of a colour: the first of entries 0 to 254 within 15
// (components times 256, summed absolute differences), else entry 255 when
// it is that colour, else the nearest of 0 to 254 below 10000, else 255.
int tif_nearest(const tif_palette& pal, int blue, int red, int green);
// The PackBits code of 1 to 127 bytes into out (at most count + count / 2 + 2
// bytes); returns its length, 0 for a count outside 1 to 127.
int tif_packbits(const unsigned char* bytes, unsigned char* out, int count);
// A row of indices in chunks of 127 bytes, the codes appended to out; false
// when a chunk cannot be encoded.
bool tif_packrow(const unsigned char* row, int count, std::vector<unsigned char>& out);
// Reports error 0 (writing), 1 (allocation), 2 (creating), 3 (compression)
// or 4 (seeking).
void tif_error(int number, const tif_state& st);
// Writes the whole file into fd: the picture's pixels mapped to the palette
// read from source at the picture's size.  0, or 1 after reporting the
// error; a picture without pixels is refused without a message.
int tif_writefile(const raster::Surface& picture, const raster::Surface& source, int fd, img_msgboxfn msgbox);
