// The current graph as a metafile: copied to the clipboard (a Windows
// metafile picture, or an enhanced metafile), and exported to .wmf (behind
// the placeable header) and .emf files.  Each routine makes a metafile
// context the graph object's device draws on, sets the copying flag, replays
// the graph's stream and finishes the output; the translators run the
// open and finish halves around their own replay.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "zanto/core/fileio.h"
#include "zanto/core/pending_file.h"
#include "zanto/frontend/frontend.h"
#include "zanto/render/gdev.h"
#include "zanto/render/gprefs.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/render_export/metafile.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"

namespace {

// The metafile being drawn, and the context the device had before.
struct metafile_job {
    std::unique_ptr<wmf_canvas> wmf;
    std::unique_ptr<emf_canvas> emf;
    gdev_canvas* saved = nullptr;
    bool attached = false;  // the device draws on the metafile, not on saved
    int fd = -1;            // the .emf output file (its owner is the caller's)
};
metafile_job job;

pal_hwnd window_of(const grwin_graph* g) { return g && g->window && pal_iswindow(g->window) ? g->window : 0; }

void attach(gdev_canvas* c)
{
    gdev_device* d = gdev_windevice();
    job.saved = d->canvas;
    job.attached = true;
    d->canvas = c;
}

void detach()
{
    if (!job.attached)
        return;
    gdev_windevice()->canvas = job.saved;
    job.saved = nullptr;
    job.attached = false;
}

// Copying on: the output settings from the export preferences and the
// target's origin at (0, 0).
void start_copy(grwin_graph* g)
{
    g->copying = 1;
    grec_devsetup(g);
    g->target.left = 0;
    g->target.top = 0;
}

void end_copy(grwin_graph* g)
{
    g->complete = 1;
    g->copying = 0;
}

// The reference device of an enhanced metafile: the default printer.
bool printer_reference(emf_refdevice& ref)
{
    const pal_printer* p = pal_defaultprinter();
    if (!p)
        return false;
    ref.width_px = p->width_px();
    ref.height_px = p->height_px();
    ref.width_mm = p->width_mm();
    ref.height_mm = p->height_mm();
    return ref.width_mm > 0 && ref.height_mm > 0;
}

// Anisotropic mapping; the window extent is the graph's size in hundredths
// of a millimetre and the viewport extent that size in the reference
// device's pixels.
std::unique_ptr<emf_canvas> new_emf(const grwin_graph* g, const emf_refdevice& ref)
{
    const int fx = mf_himetric(g->xsize), fy = mf_himetric(g->ysize);
    auto c = std::make_unique<emf_canvas>(ref, fx, fy);
    c->setmapmode(MF_ANISOTROPIC);
    c->setwindowextex(fx, fy);
    c->setviewportext(static_cast<int>(g->xsize * 25.4 * ref.width_px / ref.width_mm + 1e-7),
                      static_cast<int>(g->ysize * 25.4 * ref.height_px / ref.height_mm + 1e-7));
    return c;
}

bool write_all(int fd, const void* p, std::size_t n) { return plat_write(fd, p, n) == static_cast<long>(n); }

void put_clipboard(pal_hwnd owner, const char* format, const std::string& data)
{
    if (!pal_openclipboard(owner))
        return;
    pal_emptyclipboard();
    pal_setclipboarddata(format, data);
    pal_closeclipboard();
}

}  // namespace

// ---- Clipboard -----------------------------------------------------------------------------------

void grwin_copywmf(grwin_graph* g)
{
    const pal_hwnd hwnd = window_of(g);
    if (!hwnd)
        return;
    wmf_canvas mf;
    mf.setmapmode(MF_ANISOTROPIC);
    const grwin_metafile_scope scope(g);
    start_copy(g);
    attach(&mf);
    grwin_replay(false, true);
    detach();
    const std::string& bytes = mf.close();
    const auto block = wmf_pictblock(g->xsize, g->ysize);
    put_clipboard(hwnd, PAL_CF_METAFILEPICT, std::string(block.begin(), block.end()) + bytes);
    end_copy(g);
}

void grwin_copyemf(grwin_graph* g)
{
    const pal_hwnd hwnd = window_of(g);
    if (!hwnd)
        return;
    emf_refdevice ref;
    if (!printer_reference(ref))
        return;
    auto mf = new_emf(g, ref);
    const grwin_metafile_scope scope(g);
    start_copy(g);
    attach(mf.get());
    grwin_replay(false, true);
    detach();
    put_clipboard(hwnd, PAL_CF_ENHMETAFILE, mf->close());
    end_copy(g);
}

grwin_metafile_scope::~grwin_metafile_scope()
{
    if (!job.attached && !job.wmf && !job.emf)
        return;
    detach();
    job.wmf.reset();
    job.emf.reset();
    job.fd = -1;
    end_copy(g_);
}

// ---- Windows metafile files --------------------------------------------------------------------

grwin_wmftemp::~grwin_wmftemp()
{
    if (!name.empty())
        fio_erase(name.c_str());
}

int grwin_tmpwmf(grwin_graph* g, grwin_wmftemp& tmp)
{
    char buf[PATH_BUFSIZE];
    if (!tmp_newname(buf, sizeof buf) || std::strlen(buf) > FIO_NAMELEN)
        return 1;
    // The owner has the name before the file exists: no way out leaves it.
    tmp.name = buf;
    const int fd = fio_open(buf, FIO_WRITE | FIO_REPLACE | FIO_QUIET);
    if (fd < 0) {
        tmp.name.clear();
        return 1;
    }
    fio_close(fd);
    job.wmf = std::make_unique<wmf_canvas>();
    job.wmf->setmapmode(MF_ANISOTROPIC);
    attach(job.wmf.get());
    return 0;
}

int grwin_wmffinish(grwin_graph* g, grwin_wmftemp& tmp)
{
    const std::string& tmpname = tmp.name;
    // The metafile is closed onto its temporary file.
    bool ok = true;
    if (job.wmf) {
        detach();
        const std::string& bytes = job.wmf->close();
        const int fd = fio_open(tmpname.c_str(), FIO_WRITE | FIO_REPLACE | FIO_QUIET);
        ok = fd >= 0 && write_all(fd, bytes.data(), bytes.size());
        if (fd >= 0)
            fio_close(fd);
        job.wmf.reset();
    }
    end_copy(g);
    // The placeable header, then the metafile copied in blocks.
    const auto header = wmf_placeable(g->xsize, g->ysize);
    // The output is erased on every way out but the one that wrote it whole.
    fio_inplacefile file;
    const int out = g->outname ? file.open(g->outname, FIO_WRITE | FIO_REPLACE | FIO_QUIET) : -1;
    const int in = ok ? fio_open(tmpname.c_str(), FIO_QUIET) : -1;
    if (out < 0 || in < 0)
        ok = false;
    if (ok)
        ok = write_all(out, header.data(), header.size());
    char block[4096];
    while (ok) {
        const long n = plat_read(in, block, sizeof block);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n > 0 && !write_all(out, block, std::size_t(n)))
            ok = false;
        if (n < static_cast<long>(sizeof block))
            break;
    }
    if (in >= 0)
        fio_close(in);
    if (ok)
        file.keep();
    else
        file.discard();
    fio_erase(tmpname.c_str());
    tmp.name.clear();
    return ok ? 0 : 1;
}

int grwin_wmfexport(grwin_graph* g)
{
    grwin_wmftemp tmp;
    const grwin_metafile_scope scope(g);
    if (grwin_tmpwmf(g, tmp))
        return 1;
    start_copy(g);
    grwin_replay(false, true);
    return grwin_wmffinish(g, tmp);
}

// ---- Enhanced metafile files -------------------------------------------------------------------

int grwin_emfopen(grwin_graph* g, fio_inplacefile& file)
{
    emf_refdevice ref;
    if (!g->outname || !printer_reference(ref))
        return 1;
    const int fd = file.open(g->outname, FIO_WRITE | FIO_REPLACE | FIO_QUIET);
    if (fd < 0)
        return 1;
    job.fd = fd;
    g->copying = 1;
    job.emf = new_emf(g, ref);
    attach(job.emf.get());
    return 0;
}

int grwin_emffinish(grwin_graph* g, fio_inplacefile& file)
{
    bool ok = job.emf != nullptr;
    if (job.emf) {
        detach();
        const std::string& bytes = job.emf->close();
        ok = write_all(job.fd, bytes.data(), bytes.size());
        job.emf.reset();
    }
    if (ok)
        file.keep();
    else
        file.discard();
    job.fd = -1;
    end_copy(g);
    return ok ? 0 : 1;
}

int grwin_emfexport(grwin_graph* g)
{
    fio_inplacefile file;
    const grwin_metafile_scope scope(g);
    if (grwin_emfopen(g, file))
        return 1;
    grec_devsetup(g);
    g->target.left = 0;
    g->target.top = 0;
    grwin_replay(false, true);
    return grwin_emffinish(g, file);
}
