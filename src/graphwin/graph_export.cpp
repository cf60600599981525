// The Graph window's picture saved as PNG or TIFF: the captures of its
// memory bitmap, the writers' entries with the window, and the translator
// runs Graph2png and Graph2tif.
#include <string>

#include "zanto/core/fileio.h"
#include "zanto/core/pending_file.h"
#include "zanto/frontend/frontend.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/render_export/imgexport.h"
#include "zanto/output/print.h"

namespace {

void stop_box(const char* text) { win_msgbox(0, text); }

// The window's client size, or 0 x 0 without a window.
pal_rect client_of(const grwin_graph* g)
{
    if (!g || !g->window || !pal_iswindow(g->window))
        return pal_rect{};
    return pal_getclientrect(g->window);
}

const raster::Surface* memory_bitmap(const grwin_graph* g)
{
    if (!g || !g->bitmap_ok || !grwin_state.bitmap)
        return nullptr;
    return grwin_state.bitmap;
}

int run_picture(const char* output, int flags, const char* format, const char* failure,
                int (*write)(const grwin_graph* g, const char* path, int fd))
{
    const grwin_graph* g = grwin_current;
    if (!g || !g->window || !pal_iswindow(g->window) || !g->complete) {
        out_err("no Graph window open\n");
        return 601;
    }
    if (!output || !*output) {
        out_err("must specify output file\n");
        return 198;
    }
    // The file is erased on every way out but the one that wrote it whole.
    fio_inplacefile file;
    const int fd = file.open(output, flags);
    if (fd < 0)
        return -fd;
    if (write(g, output, fd) != 0) {
        file.discard();
        out_err(std::string(failure) + output + "\n");
        return 693;
    }
    file.keep();
    trans_note_written(output, format);
    return 0;
}

}  // namespace

std::unique_ptr<raster::Surface> png_capture(const grwin_graph* g)
{
    const pal_rect c = client_of(g);
    const raster::Surface* src = memory_bitmap(g);
    if (!src || c.width() <= 0 || c.height() <= 0)
        return nullptr;
    auto pic = std::make_unique<raster::Surface>(c.width(), c.height());
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (src->contains(x, y))
                pic->set(x, y, src->at(x, y));
    return pic;
}

std::unique_ptr<raster::Surface> tif_capture(const grwin_graph* g, int width, int height)
{
    const pal_rect c = client_of(g);
    const raster::Surface* src = memory_bitmap(g);
    if (width < 0 || height < 0) {
        width = c.width();
        height = c.height();
    }
    if (!src || c.width() <= 0 || c.height() <= 0 || width <= 0 || height <= 0)
        return nullptr;
    // The whole client area stretched onto the requested size, each pixel
    // the source pixel it falls on.
    auto pic = std::make_unique<raster::Surface>(width, height);
    for (int y = 0; y < height; ++y) {
        const int sy = static_cast<int>(static_cast<long long>(y) * c.height() / height);
        for (int x = 0; x < width; ++x) {
            const int sx = static_cast<int>(static_cast<long long>(x) * c.width() / width);
            if (src->contains(sx, sy))
                pic->set(x, y, src->at(sx, sy));
        }
    }
    return pic;
}

int png_export(const grwin_graph* g, const char*, int fd, bool msgbox)
{
    const std::unique_ptr<raster::Surface> pic = png_capture(g);
    if (!pic)
        return 1;
    return png_writefile(*pic, fd, msgbox ? stop_box : nullptr);
}

int tif_export(const grwin_graph* g, const char*, int fd, bool msgbox, int, int width, int height)
{
    const std::unique_ptr<raster::Surface> pic = tif_capture(g, width, height);
    if (!pic)
        return 1;
    // The palette is read from the window's own picture at the requested
    // size's coordinates.
    return tif_writefile(*pic, *memory_bitmap(g), fd, msgbox ? stop_box : nullptr);
}

void trans_note_written(const char* output, const char* format)
{
    out_classguard keep;
    out_textin(OUT_TEXT, "(file ");
    out_text(output);
    out_text(" written in ");
    out_text(format);
    out_text(" format)");
    out_nl();
}

int trans_run_png(const char* output, int flags)
{
    return run_picture(output, flags, "PNG", "could not create PNG file: ",
                       [](const grwin_graph* g, const char* path, int fd) { return png_export(g, path, fd, false); });
}

int trans_run_tif(const char* output, int flags)
{
    return run_picture(output, flags, "TIFF",
                       "could not create TIFF file: ", [](const grwin_graph* g, const char* path, int fd) {
                           return tif_export(g, path, fd, false, 8, -1, -1);
                       });
}
