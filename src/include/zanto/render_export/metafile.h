// Metafiles written by our own code: the two drawing contexts of the GDI
// device that record its calls instead of painting pixels.
//
// `wmf_canvas` writes a Windows metafile (16-bit records; a path fill becomes
// a polygon, since the format has no paths); `emf_canvas` an enhanced
// metafile (32-bit records, paths kept as path brackets) whose header names
// a reference device.  Both keep the bytes in memory; `close` ends the
// records (META_EOF, EMR_EOF) and returns the whole metafile.
//
// `wmf_placeable` builds the 22-byte placeable header written before the
// records of a .wmf file, and `wmf_pictblock` the 16-byte metafile-picture
// block of the clipboard.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "zanto/render/gdev.h"

// Mapping mode of both formats: anisotropic.
inline constexpr int MF_ANISOTROPIC = 8;

// The shared bookkeeping of both writers: the object table (the lowest free
// slot is taken, as readers expect), the pen and brush selected now, and the
// bytes written so far.
class mf_canvas_base : public gdev_canvas {
public:
    int width() const override { return 0; }
    int height() const override { return 0; }
    // The device's begin tells the copy target's rectangle: the window
    // origin becomes (left, top) and the window extent (right, bottom).
    void target(int left, int top, int right, int bottom) override;
    // A monochrome glyph as one-unit lines, a line a run of set pixels.  Once
    // the frame is known, a glyph of more than 2^20 pixels is written only
    // where its runs meet the frame.
    void bits(int x, int y, int w, int h, const std::uint8_t* rows, int pitch, raster::Color c) override;
    const std::string& bytes() const { return out_; }
    std::size_t records() const { return records_; }

protected:
    virtual void setwindoworg(int x, int y) = 0;
    virtual void setwindowext(int x, int y) = 0;
    // Creates the object of the pen or brush in a free slot and selects it,
    // then deletes the one it replaced.
    virtual int createpen(const raster::Pen& p) = 0;
    virtual int createbrush(const raster::Brush& b) = 0;
    virtual void selectobject(int slot) = 0;
    virtual void deleteobject(int slot) = 0;
    void usepen(const raster::Pen& p);
    void usebrush(const raster::Brush& b);
    int freeslot();
    void put16(int v);
    void put32(std::uint32_t v);
    // The 8 x 8 two-colour device-independent bitmap of a pattern brush (its
    // 40-byte header, two colours, rows bottom up), as both formats store it.
    void putpatterndib(const raster::Brush& b);
    static std::uint32_t colorref(raster::Color c);  // 0x00BBGGRR
    std::string out_;
    std::size_t records_ = 0;
    std::vector<bool> slots_;  // slots in use
    std::size_t maxslots_ = 0;
    int penslot_ = -1, brushslot_ = -1;
    raster::Pen pen_{};
    raster::Brush brush_{};
    bool penset_ = false, brushset_ = false;

private:
    // The frame a reader shows, device units, once the device's begin has
    // told it; a large glyph is written only where it meets the frame.
    struct {
        long long left = 0, top = 0, right = 0, bottom = 0;
    } frame_;
    bool hasframe_ = false;
};

class wmf_canvas : public mf_canvas_base {
public:
    wmf_canvas();
    void setmapmode(int mode);
    void pixel(int x, int y, raster::Color c) override;
    void line(const raster::Pen& p, int x1, int y1, int x2, int y2) override;
    void rect(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt) override;
    void ellipse(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt) override;
    void pie(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt, raster::Point r1,
             raster::Point r2) override;
    void path(const raster::Pen& p, const raster::Brush& b, const std::vector<raster::Point>& pts,
              const std::vector<int>& counts) override;
    // META_EOF, then the header's sizes and object count; the whole metafile.
    const std::string& close();

protected:
    void setwindoworg(int x, int y) override;
    void setwindowext(int x, int y) override;
    int createpen(const raster::Pen& p) override;
    int createbrush(const raster::Brush& b) override;
    void selectobject(int slot) override;
    void deleteobject(int slot) override;

private:
    // Starts a record of `words` 16-bit words in all (the 6-byte head included).
    void record(std::uint32_t words, int function);
    std::uint32_t maxrecord_ = 0;
    bool finished_ = false;
};

// The reference device of an enhanced metafile: its size in pixels and in
// millimetres.
struct emf_refdevice {
    int width_px = 0, height_px = 0;
    double width_mm = 0, height_mm = 0;
};

class emf_canvas : public mf_canvas_base {
public:
    // frame: the picture's size in hundredths of a millimetre.
    emf_canvas(const emf_refdevice& ref, int frame_w, int frame_h);
    void setmapmode(int mode);
    void setviewportext(int x, int y);
    void setwindowextex(int x, int y) { setwindowext(x, y); }
    int dpix() const override;
    int dpiy() const override;
    void pixel(int x, int y, raster::Color c) override;
    void line(const raster::Pen& p, int x1, int y1, int x2, int y2) override;
    void rect(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt) override;
    void ellipse(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt) override;
    void pie(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt, raster::Point r1,
             raster::Point r2) override;
    void path(const raster::Pen& p, const raster::Brush& b, const std::vector<raster::Point>& pts,
              const std::vector<int>& counts) override;
    // EMR_EOF, then the header's bounds, size, record and handle counts.
    const std::string& close();

protected:
    void setwindoworg(int x, int y) override;
    void setwindowext(int x, int y) override;
    int createpen(const raster::Pen& p) override;
    int createbrush(const raster::Brush& b) override;
    void selectobject(int slot) override;
    void deleteobject(int slot) override;

private:
    void record(int type, std::uint32_t bytes);
    void bound(int x, int y);
    emf_refdevice ref_;
    struct {
        int worgx = 0, worgy = 0, wextx = 1, wexty = 1, vextx = 1, vexty = 1;
    } m_;  // the mapping, for the header's bounds
    bool anybounds_ = false;
    int bl_ = 0, bt_ = 0, br_ = 0, bb_ = 0;
    bool finished_ = false;
};

// The placeable header of a .wmf file for a picture of xsize x ysize inches:
// key 0x9AC6CDD7, handle 0, box (0, 0, trunc(xsize * 2540), trunc(ysize *
// 2540)) in hundredths of a millimetre, 2540 units per inch, reserved 0 and
// the XOR of the first ten 16-bit words.
std::array<std::uint8_t, 22> wmf_placeable(double xsize, double ysize);
// The clipboard's metafile picture block: mapping mode 8 (anisotropic), the
// extents trunc(xsize * 2540) and trunc(ysize * 2540), and the handle of the
// metafile (here 1: the metafile's bytes follow the block on the clipboard).
std::array<std::uint8_t, 16> wmf_pictblock(double xsize, double ysize);
// trunc(inches * 2540), hundredths of a millimetre.
int mf_himetric(double inches);
