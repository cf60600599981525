// Canvases (text rows, drawing lists, bitmaps), system colours, font
// metrics and the clipboard.
#include <algorithm>
#include <cstdlib>

#include "pal_internal.h"

// ---- Canvases ------------------------------------------------------------------------------------

namespace {

// Keeps what each window shows in one of three surfaces, made the first time it is asked for, and
// holds the cell sizes and clipboard shared through pal_st. The drawing calls paint nothing: apart
// from clear, they pack their arguments into an operation that add_op appends to the window's
// list. Serial numbers are raised on change, so a reader can compare them with the last value it
// saw. Clipboard data is reached by open, then empty, set or get, then close. The dead objects
// stand in when a handle names no window.
pal_textcanvas dead_text;
pal_drawlist dead_draw;
pal_bitmap dead_bitmap;

}  // namespace

// The scratch canvas is reset on each call with a dead handle, so nothing written through one such
// call shows up in the next. Callers can therefore write without checking, but all dead handles
// share the one object.
pal_textcanvas& pal_canvas_text(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return dead_text = {};
    if (!w->textcanvas)
        w->textcanvas = std::make_unique<pal_textcanvas>();
    return *w->textcanvas;
}

// Callers write straight into the canvas, which cannot notice it, so they call this afterwards to
// raise the serial. It creates nothing: a window without a text canvas is left alone.
void pal_canvas_textchanged(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    if (!w || !w->textcanvas)
        return;
    ++w->textcanvas->serial;
    pal_touch(hwnd);
}

pal_drawlist& pal_canvas_draw(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return dead_draw = {};
    if (!w->drawlist)
        w->drawlist = std::make_unique<pal_drawlist>();
    return *w->drawlist;
}

namespace {

// For a dead handle the operation lands in the scratch list and is lost at the next lookup. The
// window is looked up again because the list alone does not tell whether it belongs to a real
// window.
void add_op(pal_hwnd hwnd, pal_drawop op)
{
    pal_drawlist& d = pal_canvas_draw(hwnd);
    d.ops.push_back(std::move(op));
    ++d.serial;
    if (pal_window* w = pal_win(hwnd))
        ++w->changes;
}

}  // namespace

// Raises the serial even when the list was already empty, so a reader may see a new number with
// the same content.
void pal_draw_clear(pal_hwnd hwnd)
{
    pal_drawlist& d = pal_canvas_draw(hwnd);
    d.ops.clear();
    ++d.serial;
}

void pal_draw_fill(pal_hwnd hwnd, const pal_rect& r, std::uint32_t rgb)
{
    pal_drawop op;
    op.kind = pal_drawkind::fill;
    op.rect = r;
    op.colour = rgb;
    add_op(hwnd, op);
}

void pal_draw_frame(pal_hwnd hwnd, const pal_rect& r, std::uint32_t rgb)
{
    pal_drawop op;
    op.kind = pal_drawkind::frame;
    op.rect = r;
    op.colour = rgb;
    add_op(hwnd, op);
}

void pal_draw_line(pal_hwnd hwnd, int x0, int y0, int x1, int y1, std::uint32_t rgb)
{
    pal_drawop op;
    op.kind = pal_drawkind::line;
    op.x0 = x0;
    op.y0 = y0;
    op.x1 = x1;
    op.y1 = y1;
    op.colour = rgb;
    add_op(hwnd, op);
}

// Without a clip the operation keeps its default rectangle.
void pal_draw_text(pal_hwnd hwnd, int x, int y, const std::string& text, std::uint32_t rgb, const pal_rect* clip)
{
    pal_drawop op;
    op.kind = pal_drawkind::text;
    op.x0 = x;
    op.y0 = y;
    op.text = text;
    op.colour = rgb;
    if (clip)
        op.rect = *clip;
    add_op(hwnd, op);
}

// The picture travels by name in the text field; nothing is loaded or looked up here.
void pal_draw_picture(pal_hwnd hwnd, const std::string& name, int x, int y, const pal_rect& area, int rop)
{
    pal_drawop op;
    op.kind = pal_drawkind::picture;
    op.text = name;
    op.x0 = x;
    op.y0 = y;
    op.rect = area;
    op.rop = rop;
    add_op(hwnd, op);
}

void pal_draw_focus(pal_hwnd hwnd, const pal_rect& r)
{
    pal_drawop op;
    op.kind = pal_drawkind::focus;
    op.rect = r;
    add_op(hwnd, op);
}

// Drops the old picture instead of scaling or cropping it. Negative sizes become 0 and give an
// empty bitmap. Both sides are widened before multiplying, as 50000 by 50000 would not fit a
// 32-bit int.
void pal_bitmap::resize(int w, int h, std::uint32_t fill)
{
    width = std::max(0, w);
    height = std::max(0, h);
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
    ++serial;
}

pal_bitmap& pal_canvas_bitmap(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return dead_bitmap = {};
    if (!w->bitmap)
        w->bitmap = std::make_unique<pal_bitmap>();
    return *w->bitmap;
}

// ---- System colours -------------------------------------------------------------------------------------

std::uint32_t pal_getsyscolor(int index)
{
    switch (index) {
    case COLOR_WINDOW: return 0xFFFFFF;
    case COLOR_WINDOWTEXT: return 0x000000;
    case COLOR_APPWORKSPACE: return 0x808080;
    case COLOR_HIGHLIGHT: return 0x0A246A;
    case COLOR_HIGHLIGHTTEXT: return 0xFFFFFF;
    case COLOR_BTNFACE: return 0xD4D0C8;
    case COLOR_BTNSHADOW: return 0x808080;
    case COLOR_BTNTEXT: return 0x000000;
    case COLOR_BTNHIGHLIGHT: return 0xFFFFFF;
    // An index outside the table gets a light grey instead of an error.
    default: return 0xC0C0C0;
    }
}

// ---- Fonts and metrics ---------------------------------------------------------------------------------------

void pal_setcell(int width, int height)
{
    // The floor of 1 matters: pal_fontmetrics divides by the cell height.
    pal_st.cell_w = std::max(1, width);
    pal_st.cell_h = std::max(1, height);
}

void pal_setdialogunits(int xunit, int yunit)
{
    pal_st.dlg_x = std::max(1, xunit);
    pal_st.dlg_y = std::max(1, yunit);
}

int pal_cellwidth() { return pal_st.cell_w; }
int pal_cellheight() { return pal_st.cell_h; }
int pal_dialogxunit() { return pal_st.dlg_x; }
int pal_dialogyunit() { return pal_st.dlg_y; }

namespace {

const char* const fixed_faces[] = {"Courier",  "Courier New", "Lucida Console",   "Terminal",
                                   "Fixedsys", "Consolas",    "DejaVu Sans Mono", "Monospace"};

}  // namespace

bool pal_isfixedpitch(const pal_logfont& font)
{
    // Fixed pitch (1) or the modern family (0x30) of the pitch-and-family byte;
    // the usual fixed faces count too when the byte says nothing.
    if ((font.pitchandfamily & 0x3) == 1 || (font.pitchandfamily & 0xF0) == 0x30)
        return true;
    // A byte that says variable pitch wins over the face name, so "Courier New" with pitch 2 is
    // not fixed. The modern family is tested first, so 0x32 still counts as fixed. Names must
    // match the table exactly, including case.
    if ((font.pitchandfamily & 0x3) == 2)
        return false;
    for (const char* f : fixed_faces)
        if (font.face == f)
            return true;
    return false;
}

std::vector<std::string> pal_fixedfaces()
{
    return std::vector<std::string>(std::begin(fixed_faces), std::end(fixed_faces));
}

// The letters of a bitmap face's smallest size, in pixels.
constexpr int BITMAP_SMALLEST = 11;

pal_textmetric pal_fontmetrics(const pal_logfont& font)
{
    pal_textmetric tm;
    // A height of 0 is the font's natural size: the cell.  Character heights
    // (negative) and cell heights (positive) are treated alike.
    int h = font.height == 0 ? pal_st.cell_h : static_cast<int>(std::labs(font.height));
    // "MS Sans Serif" is a bitmap face: it comes in fixed sizes, the smallest
    // with 11-pixel letters (the size of dialog text), and cannot be drawn
    // smaller or narrower; a request below that size gets it.
    const bool bitmap = font.face == "MS Sans Serif";
    if (bitmap)
        h = std::max(h, BITMAP_SMALLEST);
    tm.height = std::max(1, h);
    // A fifth of the height goes below the baseline, at least one pixel, and the ascent takes the
    // rest so that the two always add up. Height 11 gives descent 2 and ascent 9.
    tm.descent = std::max(1, tm.height / 5);
    tm.ascent = tm.height - tm.descent;
    tm.fixedpitch = pal_isfixedpitch(font);
    // Fixed faces scale with the cell, rounded to nearest: an 8 by 16 cell at height 12 gives (96
    // + 8) / 16 = 6. Other faces take half the height, rounded up, so 11 gives 6.
    if (tm.fixedpitch)
        tm.avecharwidth = std::max(1, (pal_st.cell_w * tm.height + pal_st.cell_h / 2) / pal_st.cell_h);
    else
        tm.avecharwidth = std::max(1, (tm.height + 1) / 2);
    // An explicit width replaces the estimate, but can only widen the bitmap face: asking for 5
    // where the estimate is 6 keeps 6.
    if (font.width > 0)
        tm.avecharwidth =
            bitmap ? std::max(tm.avecharwidth, static_cast<int>(font.width)) : static_cast<int>(font.width);
    tm.maxcharwidth = tm.fixedpitch ? tm.avecharwidth : tm.avecharwidth * 2;
    return tm;
}

// Counts bytes, each at the average width, so the result is an estimate for proportional faces.
int pal_textwidth(const pal_logfont& font, const std::string& text)
{
    return pal_fontmetrics(font).avecharwidth * static_cast<int>(text.size());
}

// ---- Clipboard -----------------------------------------------------------------------------------------------------

bool pal_openclipboard(pal_hwnd owner)
{
    // Opening does not nest: a second open fails until the close, even for the same owner.
    if (pal_st.clipboard_isopen)
        return false;
    pal_st.clipboard_isopen = true;
    pal_st.clipboard_open = owner;
    return true;
}

bool pal_closeclipboard()
{
    if (!pal_st.clipboard_isopen)
        return false;
    pal_st.clipboard_isopen = false;
    pal_st.clipboard_open = 0;
    return true;
}

bool pal_emptyclipboard()
{
    if (!pal_st.clipboard_isopen)
        return false;
    pal_st.clipboard.clear();
    ++pal_st.clipboard_serial;
    return true;
}

bool pal_setclipboarddata(const char* format, const std::string& data)
{
    // Needs the clipboard open and a format name that is not empty. Data already held under that
    // format is replaced, other formats stay.
    if (!pal_st.clipboard_isopen || !format || !*format)
        return false;
    pal_st.clipboard[format] = data;
    ++pal_st.clipboard_serial;
    return true;
}

// On failure the caller's string is left as it was.
bool pal_getclipboarddata(const char* format, std::string& data)
{
    if (!pal_st.clipboard_isopen || !format)
        return false;
    auto it = pal_st.clipboard.find(format);
    if (it == pal_st.clipboard.end())
        return false;
    data = it->second;
    return true;
}

// Unlike reading the data, this works without opening the clipboard, as do the format list and the
// serial.
bool pal_isclipboardformatavailable(const char* format) { return format && pal_st.clipboard.count(format) > 0; }

std::vector<std::string> pal_clipboardformats()
{
    std::vector<std::string> r;
    for (const auto& [k, v] : pal_st.clipboard)
        r.push_back(k);
    return r;
}

std::uint64_t pal_clipboardserial() { return pal_st.clipboard_serial; }
