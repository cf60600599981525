// Printing the current graph.  The printer is the window layer's virtual
// default printer, which prints into a file: the page is drawn by the
// raster engine at the printer's resolution (the graph placed at the
// margins) and written as one PostScript page holding a compressed RGB
// image (zanto/render_export/prnpages.h).  The print dialog chooses the file; the choice
// is remembered for the next print.  A modeless progress dialog
// ("PrintDlgBox") offers Cancel, which the replay checks before every opcode.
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
#include "zanto/pal/pal_dialogs.h"
#include "zanto/render_export/prnpages.h"
#include "zanto/raster/raster.h"

namespace {

constexpr unsigned WM_PRINTSTATE = WM_USER;

// The printer page: a raster surface whose resolution is the printer's.
class page_canvas : public gdev_rastercanvas {
public:
    page_canvas(raster::Surface& s, int dpi) : gdev_rastercanvas(s), dpi_(dpi) {}
    int dpix() const override { return dpi_; }
    int dpiy() const override { return dpi_; }

private:
    int dpi_;
};

// One job: the printer, its file, the page being drawn.  The file is
// erased unless the job ends with it whole, however it ends.
struct print_job {
    pal_printer printer;
    fio_inplacefile out;
    int fd = -1;
    prn_psfile ps;
    std::unique_ptr<raster::Surface> page;
    std::unique_ptr<page_canvas> canvas;
    gdev_canvas* saved = nullptr;
    bool started = false;
};
std::unique_ptr<print_job> job;

// The remembered choice of printer and file, shared by the Graph window's
// and the translators' print dialogs.
std::string remembered_printer, remembered_file;
pal_printdlg window_pd, translator_pd;

pal_hwnd window_of(const grwin_graph* g) { return g && g->window && pal_iswindow(g->window) ? g->window : 0; }

void frame_enable(bool on)
{
    if (win_state.frame)
        pal_enablewindow(win_state.frame, on);
}

// Ends the document: the page written and the trailer (or, aborted, the
// file erased).  False when the job was aborted or a write failed.
bool end_document(bool aborted)
{
    if (!job || !job->started)
        return false;
    bool ok = !aborted;
    if (ok)
        ok = prn_pspage(job->ps, *job->page) && prn_psend(job->ps);
    if (ok)
        ok = job->out.close();
    job->fd = -1;
    if (ok)
        job->out.keep();
    else
        job->out.discard();
    return ok;
}

// The job gone: its device's context given back and its file, unless it was
// kept, closed and erased.
void drop_job()
{
    if (job && job->canvas)
        gdev_windevice()->canvas = job->saved;
    job.reset();
}

// After the job in every case: the frame enabled, the dialog and the page gone.
void cleanup(grwin_graph* g)
{
    drop_job();
    frame_enable(true);
    if (g->printdlg && pal_iswindow(g->printdlg))
        pal_destroywindow(g->printdlg);
    g->printdlg = 0;
    g->complete = 1;
    g->printing = 0;
}

// Starts the document and its page.  False when no file was chosen or it
// cannot be written.
bool start_document(grwin_graph* g, const pal_printer& printer, const std::string& file)
{
    if (file.empty())
        return false;
    job = std::make_unique<print_job>();
    job->printer = printer;
    // A name too long for the file layer is refused with the file error,
    // never cut to fit.
    job->fd = job->out.open(file.c_str(), FIO_WRITE | FIO_REPLACE);
    if (job->fd < 0) {
        job.reset();
        return false;
    }
    job->ps.fd = job->fd;
    job->ps.width_in = printer.width_in;
    job->ps.height_in = printer.height_in;
    if (!prn_psbegin(job->ps, "Zanto graph")) {
        job.reset();
        return false;
    }
    job->started = true;
    frame_enable(false);
    if (g->printdlg)
        pal_sendmessage(g->printdlg, WM_PRINTSTATE, 1, 0);
    // The page, and the device drawing on it.
    job->page = std::make_unique<raster::Surface>(std::max(1, printer.width_px()), std::max(1, printer.height_px()));
    job->canvas = std::make_unique<page_canvas>(*job->page, printer.dpi);
    gdev_device* d = gdev_windevice();
    job->saved = d->canvas;
    d->canvas = job->canvas.get();
    return true;
}

// The target's origin at the margins, in the printer's pixels.
void place_at_margins(grwin_graph* g)
{
    const int dpi = job ? job->printer.dpi : 300;
    g->target.left = static_cast<int>(dpi * g->outset.lmargin);
    g->target.top = static_cast<int>(dpi * g->outset.tmargin);
}

// Asks for the printer and file: the dialog, or the default printer (then
// the file is the graph's output file).  False when there is none or the
// user cancelled.
bool choose_printer(grwin_graph* g, pal_printdlg& pd, bool use_default, pal_printer& printer, std::string& file)
{
    const pal_printer* p = pal_defaultprinter();
    if (!p)
        return false;
    pd.owner = window_of(g) ? window_of(g) : win_state.frame;
    pd.flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | (use_default ? PD_RETURNDEFAULT : 0);
    pd.copies = 1;
    pd.printer = remembered_printer;
    pd.file = use_default ? (g->outname ? g->outname : "") : remembered_file;
    if (!pal_printdialog(pd))
        return false;
    printer = *p;
    file = pd.file;
    if (!use_default) {
        remembered_printer = pd.printer;
        remembered_file = pd.file;
    }
    return true;
}

pal_hwnd make_progress(grwin_graph* g)
{
    const pal_hwnd owner = window_of(g) ? window_of(g) : win_state.frame;
    g->printdlg = pal_createdialog(pal_printprogress_template(), owner, grwin_printdlgproc, 0);
    return g->printdlg;
}

}  // namespace

pal_lresult grwin_printdlgproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    pal_enablewindow(dlg, true);
    switch (msg) {
    case WM_INITDIALOG: {
        pal_setwindowtext(dlg, "Print Zanto graph");
        if (const pal_hmenu sys = pal_getsystemmenu(dlg, false))
            pal_enablemenuitem(sys, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
        pal_bringwindowtotop(dlg);
        return 1;
    }
    case WM_COMMAND:
        if (grwin_current)
            grwin_current->abort = 1;
        if (const pal_hwnd parent = pal_getparent(dlg))
            pal_enablewindow(parent, true);
        pal_destroywindow(dlg);
        if (grwin_current && grwin_current->printdlg == dlg)
            grwin_current->printdlg = 0;
        return 1;
    case WM_PRINTSTATE:
        if (wp == 0) {
            if (const pal_hwnd b = pal_getdlgitem(dlg, IDCANCEL))
                pal_enablewindow(b, false);
            pal_setdlgitemtext(dlg, PRINTDLG_STATUS, "Sending to Printer.");
            for (pal_hwnd c : pal_children(dlg))
                if (pal_getdlgctrlid(c) == -1) {
                    pal_setwindowtext(c, "");
                    break;
                }
        } else {
            pal_setdlgitemtext(dlg, PRINTDLG_STATUS, "Printing in progress.");
        }
        return 1;
    default: return 0;
    }
}

int grwin_print(grwin_graph* g)
{
    if (!g)
        return 1;
    pal_printer printer;
    std::string file;
    if (!choose_printer(g, window_pd, false, printer, file))
        return 1;
    g->abort = 0;
    make_progress(g);
    int rc = 1;
    try {
        if (start_document(g, printer, file)) {
            g->printing = 1;
            grec_devsetup(g);
            place_at_margins(g);
            grwin_replay(true, true);
            if (g->abort) {
                end_document(true);
            } else {
                if (g->printdlg)
                    pal_sendmessage(g->printdlg, WM_PRINTSTATE, 0, 0);
                rc = end_document(false) ? 0 : 1;
            }
        }
    } catch (...) {
        // An allocation that failed half way: the job and its file go too.
        cleanup(g);
        throw;
    }
    cleanup(g);
    return rc;
}

int grwin_printbegin(grwin_graph* g, bool use_default)
{
    if (!g)
        return 1;
    pal_printer printer;
    std::string file;
    if (!choose_printer(g, translator_pd, use_default, printer, file))
        return 1;
    g->abort = 0;
    make_progress(g);
    const auto unstarted = [g] {
        if (g->printdlg && pal_iswindow(g->printdlg))
            pal_destroywindow(g->printdlg);
        g->printdlg = 0;
        frame_enable(true);
    };
    bool started = false;
    try {
        started = start_document(g, printer, file);
    } catch (...) {
        // An allocation that failed half way: the job and its file go too.
        drop_job();
        unstarted();
        throw;
    }
    if (!started) {
        unstarted();
        return 1;
    }
    place_at_margins(g);
    return 0;
}

int grwin_printend(grwin_graph* g, bool force_abort)
{
    bool ok = false;
    try {
        bool aborted = g->abort != 0;
        if (!aborted) {
            if (g->printdlg)
                pal_sendmessage(g->printdlg, WM_PRINTSTATE, 0, 0);
            aborted = force_abort;
        }
        ok = end_document(aborted);
    } catch (...) {
        // An allocation that failed half way: the job and its file go too.
        cleanup(g);
        throw;
    }
    cleanup(g);
    return ok ? 0 : 1;
}
