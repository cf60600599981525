// The PNG writer: a captured picture as an 8-bit truecolour PNG, rows from
// the top, each with filter 0, deflated by zlib at level 6 (window bits 15,
// memory level 9) into IDAT chunks of exactly 32000 bytes and a last one
// holding the rest (possibly nothing).  The file also carries a PLTE of 256
// black entries, which readers of an RGB picture ignore.
#include <cstring>
#include <new>

#include "zanto/render_export/imgexport.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"

namespace {

// Sets a failure aside for the writer's single exit.
struct png_fail {
    int number;
};

void put32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

void write_all(png_state& st, const void* data, std::size_t n)
{
    if (n == 0)
        return;
    if (plat_write(st.fd, data, n) != static_cast<long>(n))
        throw png_fail{0};
}

// One chunk: length, type, data, CRC of type and data.
void write_chunk(png_state& st, const char* type, const unsigned char* data, std::size_t n)
{
    unsigned char head[8];
    put32(head, static_cast<std::uint32_t>(n));
    std::memcpy(head + 4, type, 4);
    st.crc = 0;
    png_crc(4, st, head + 4);
    png_crc(n, st, data);
    unsigned char tail[4];
    put32(tail, st.crc);
    write_all(st, head, 8);
    write_all(st, data, n);
    write_all(st, tail, 4);
}

// Writes a full output buffer as an IDAT chunk and starts it again.
void flush_full(png_state& st)
{
    if (st.zs.avail_out == 0) {
        write_chunk(st, "IDAT", st.out.data(), PNG_OUTBUF);
        st.zs.next_out = st.out.data();
        st.zs.avail_out = static_cast<uInt>(PNG_OUTBUF);
    }
}

void png_image(png_state& st, const raster::Surface& pic)
{
    try {
        st.out.assign(PNG_OUTBUF, 0);
    } catch (const std::bad_alloc&) {
        throw png_fail{1};
    }
    st.zs = z_stream{};
    if (deflateInit2(&st.zs, 6, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw png_fail{3};
    struct stream_end {
        z_stream* zs;
        bool ended = false;
        ~stream_end()
        {
            if (!ended)
                deflateEnd(zs);
        }
    } guard{&st.zs};
    try {
        st.row.assign(1 + 3 * static_cast<std::size_t>(st.width), 0);
    } catch (const std::bad_alloc&) {
        throw png_fail{1};
    }
    st.zs.next_out = st.out.data();
    st.zs.avail_out = static_cast<uInt>(PNG_OUTBUF);
    const std::uint32_t* px = pic.pixels().data();
    for (int y = 0; y < st.height; ++y) {
        unsigned char* r = st.row.data();
        *r++ = 0;  // filter: none
        const std::uint32_t* src = px + static_cast<std::size_t>(y) * static_cast<std::size_t>(st.width);
        for (int x = 0; x < st.width; ++x) {
            const std::uint32_t c = src[x];
            *r++ = static_cast<unsigned char>(c >> 16);
            *r++ = static_cast<unsigned char>(c >> 8);
            *r++ = static_cast<unsigned char>(c);
        }
        st.zs.next_in = st.row.data();
        st.zs.avail_in = static_cast<uInt>(st.row.size());
        while (st.zs.avail_in > 0) {
            if (deflate(&st.zs, Z_NO_FLUSH) < 0)
                throw png_fail{3};
            flush_full(st);
        }
    }
    for (;;) {
        const int rc = deflate(&st.zs, Z_FINISH);
        if (rc < 0)
            throw png_fail{3};
        if (rc == Z_STREAM_END)
            break;
        flush_full(st);
    }
    // The stream's last bytes may fill the buffer exactly: that buffer is a
    // full chunk, and the last chunk is then empty.
    flush_full(st);
    guard.ended = true;
    if (deflateEnd(&st.zs) != Z_OK)
        throw png_fail{3};
}

}  // namespace

std::uint32_t png_crc(std::size_t len, png_state& st, const unsigned char* bytes)
{
    if (!st.crcbuilt) {
        // x^32 + x^26 + x^23 + ... + 1, reflected.
        static constexpr int exponents[] = {0, 1, 2, 4, 5, 7, 8, 10, 11, 12, 16, 22, 23, 26};
        std::uint32_t poly = 0;
        for (int e : exponents)
            poly |= 1u << (31 - e);
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? poly ^ (c >> 1) : c >> 1;
            st.crctable[n] = c;
        }
        st.crcbuilt = true;
    }
    const std::uint32_t* t = st.crctable;
    std::uint32_t c = st.crc ^ 0xFFFFFFFFu;
    auto step = [&] { c = t[(c ^ *bytes++) & 0xFF] ^ (c >> 8); };
    while (len >= 8) {
        step();
        step();
        step();
        step();
        step();
        step();
        step();
        step();
        len -= 8;
    }
    while (len-- > 0)
        step();
    st.crc = c ^ 0xFFFFFFFFu;
    return st.crc;
}

void png_error(int number, const png_state& st)
{
    static const char* const texts[] = {"Error writing to PNG file...", "Error Allocating memory...",
                                        "Error Creating PNG file...", "Compression error..."};
    img_report(number >= 0 && number <= 3 ? texts[number] : texts[0], st.msgbox);
}

void img_report(const char* text, img_msgboxfn msgbox)
{
    if (msgbox) {
        msgbox(text);
        return;
    }
    out_err(text);
    out_err("\n");
}

int png_writefile(const raster::Surface& picture, int fd, img_msgboxfn msgbox)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return 1;
    png_state st;
    st.width = picture.width();
    st.height = picture.height();
    st.fd = fd;
    st.msgbox = msgbox;
    st.crcbuilt = false;
    try {
        static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        write_all(st, signature, 8);
        unsigned char ihdr[13];
        put32(ihdr, static_cast<std::uint32_t>(st.width));
        put32(ihdr + 4, static_cast<std::uint32_t>(st.height));
        ihdr[8] = 8;   // bits per sample
        ihdr[9] = 2;   // truecolour
        ihdr[10] = 0;  // deflate
        ihdr[11] = 0;  // adaptive filtering, each row's filter byte
        ihdr[12] = 0;  // no interlace
        write_chunk(st, "IHDR", ihdr, sizeof ihdr);
        static const unsigned char plte[768] = {};
        write_chunk(st, "PLTE", plte, sizeof plte);
        png_image(st, picture);
        write_chunk(st, "IDAT", st.out.data(), PNG_OUTBUF - st.zs.avail_out);
        write_chunk(st, "IEND", nullptr, 0);
    } catch (const png_fail& f) {
        png_error(f.number, st);
        return 1;
    }
    return 0;
}
