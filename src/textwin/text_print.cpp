// Printing the text windows and text or qtx files.  The printed-page pager
// (zanto/output/pager.h) decides the pages; the device here draws them.  The printer
// is the window layer's virtual default printer: every page is a raster
// surface at the printer's resolution, the lines drawn on it in the print
// font (a fixed-pitch face chosen by fontconfig), and each finished page is
// written as one PostScript page into the file the job prints into.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/core/rc.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/render_export/prnpages.h"
#include "zanto/output/qtx.h"
#include "zanto/textwin/textprint.h"

view_prnhooks_t view_prnhooks;

// The printer's device context of a job: the printer, its file and the page.
struct view_prndc {
    pal_printer printer;
    std::string file;
    int fd = -1;
    prn_psfile ps;
    std::unique_ptr<raster::Surface> page;
    std::unique_ptr<gdev_rastercanvas> canvas;
    bool docstarted = false;
    bool pageopen = false;
    bool aborted = false;  // a page could not be ended: the document is abandoned
    int row = 0;           // the next body row of the page
    int bodylines = 0;     // body rows a page holds
    // The print font's bold, italic and bold italic faces at its em size,
    // chosen when first used (index: 1 bold, 2 italic).
    gdev_font styled[4];
    bool styledset[4] = {false, false, false, false};
};

namespace {

// The screen's logical pixels per inch: font heights are kept in screen units.
constexpr int SCREEN_DPI = 96;
constexpr unsigned WM_PRNSTATE = WM_USER;  // wp 1: printing; 0: sending

bool job_running = false;
view_prnset* job = nullptr;  // the record of the running job
// The print dialog's choices (printer, file, copies), offered again.
pal_printdlg remembered;

void enable_main(bool on)
{
    if (view_prnhooks.enablemain)
        view_prnhooks.enablemain(on);
}

pal_hwnd owner_of(const view_window* w)
{
    if (w && w->pane && pal_iswindow(w->pane))
        return w->pane;
    return view_prnhooks.mainwindow ? view_prnhooks.mainwindow() : 0;
}

// ---- The page ------------------------------------------------------------------------------------

bool begin_page(view_prnset* ps)
{
    view_prndc* dc = ps->dc;
    if (!dc->page)
        dc->page = std::make_unique<raster::Surface>(std::max(1, dc->printer.width_px()),
                                                     std::max(1, dc->printer.height_px()));
    else
        dc->page->fill(0xFFFFFF);
    if (!dc->canvas)
        dc->canvas = std::make_unique<gdev_rastercanvas>(*dc->page);
    dc->pageopen = true;
    dc->row = 0;
    return true;
}

bool end_page(view_prnset* ps)
{
    view_prndc* dc = ps->dc;
    if (!dc->pageopen)
        return true;
    dc->pageopen = false;
    if (!prn_pspage(dc->ps, *dc->page))
        return false;
    ++ps->pages;
    return true;
}

// Ends the document: the trailer written, or, abandoned, the file erased.
void end_document(view_prnset* ps, bool abandon)
{
    view_prndc* dc = ps->dc;
    if (!dc->docstarted)
        return;
    bool ok = !abandon;
    if (ok)
        ok = prn_psend(dc->ps);  // an exception here leaves it started: the job's end abandons it
    dc->docstarted = false;
    fio_close(dc->fd);
    dc->fd = -1;
    if (!ok) {
        fio_erase(dc->file.c_str());
        ps->aborted = true;
    }
}

bool begin_document(view_prnset* ps)
{
    view_prndc* dc = ps->dc;
    // A name too long for the file layer is refused with the file error,
    // never cut to fit.  A job replaces its file without the note of a file
    // that was not there.
    const int replace = plat_lexists(dc->file.c_str()) ? FIO_REPLACE : 0;
    dc->fd = fio_open(dc->file.c_str(), FIO_WRITE | replace);
    if (dc->fd < 0) {
        dc->fd = -1;
        return false;
    }
    dc->ps = prn_psfile{};
    dc->ps.fd = dc->fd;
    dc->ps.width_in = dc->printer.width_in;
    dc->ps.height_in = dc->printer.height_in;
    // Started from here: a way out that never ends it (an exception)
    // abandons it when the job ends, and its file is erased.
    dc->docstarted = true;
    if (!prn_psbegin(dc->ps, ps->docname.c_str())) {
        dc->docstarted = false;
        fio_close(dc->fd);
        dc->fd = -1;
        fio_erase(dc->file.c_str());
        return false;
    }
    return true;
}

// ---- Box characters ------------------------------------------------------------------------------

enum : unsigned { ARM_L = 1, ARM_R = 2, ARM_U = 4, ARM_D = 8 };

// The arms of a line-drawing character: from the cell's middle to its edges.
unsigned box_arms(unsigned char c)
{
    switch (c) {
    case '-': return ARM_L | ARM_R;
    case '|': return ARM_U | ARM_D;
    case '+': return ARM_L | ARM_R | ARM_U | ARM_D;
    case 1: return ARM_L | ARM_R | ARM_D;  // top T
    case 2: return ARM_L | ARM_R | ARM_U;  // bottom T
    case 3: return ARM_U | ARM_D | ARM_R;  // left T
    case 4: return ARM_U | ARM_D | ARM_L;  // right T
    case 5: return ARM_U | ARM_L;          // bottom right corner
    case 6: return ARM_U | ARM_R;          // bottom left corner
    case 7: return ARM_L | ARM_D;          // top right corner
    case 8: return ARM_R | ARM_D;          // top left corner
    default: return 0;
    }
}

void draw_box(view_prnset* ps, int x, int y, unsigned char c, raster::Color colour)
{
    const unsigned arms = box_arms(c);
    if (!arms)
        return;
    gdev_canvas* cv = ps->dc->canvas.get();
    raster::Pen pen;
    pen.color = colour;
    pen.width = std::max(1, ps->lineheight / 16);
    const int xm = x + ps->charwidth / 2, ym = y + ps->lineheight / 2;
    // Each arm reaches one pixel past the cell's edge so that neighbours join
    // (a thin line leaves its end pixel out).
    if (arms & ARM_L)
        cv->line(pen, xm, ym, x - 1, ym);
    if (arms & ARM_R)
        cv->line(pen, xm, ym, x + ps->charwidth + 1, ym);
    if (arms & ARM_U)
        cv->line(pen, xm, ym, xm, y - 1);
    if (arms & ARM_D)
        cv->line(pen, xm, ym, xm, y + ps->lineheight + 1);
    if (pen.width <= 1)
        cv->pixel(xm, ym, colour);
}

// The print font with the attributes: the family's bold or italic face when
// fontconfig has one, else the print font itself.
const gdev_font& styled_font(view_prnset* ps, bool bold, bool italic)
{
    const int k = (bold ? 1 : 0) | (italic ? 2 : 0);
    view_prndc* dc = ps->dc;
    if (k == 0)
        return ps->font;
    if (!dc->styledset[k]) {
        dc->styledset[k] = true;
        if (!gdev_fontselectstyle(&dc->styled[k], ps->logfont.face.c_str(), -ps->font.em, 0, bold, italic))
            dc->styled[k] = ps->font;
    }
    return dc->styled[k];
}

// Text at cell (x, y): bold in the bold face (struck twice, a stroke width
// apart, when the family has none); underline is a bar below the baseline.
void draw_text(view_prnset* ps, int x, int y, const char* text, int n, raster::Color colour, bool bold, bool italic,
               bool underline)
{
    gdev_canvas* cv = ps->dc->canvas.get();
    const gdev_font& f = styled_font(ps, bold, italic);
    gdev_fontdraw(&f, cv, x, y, text, n, 0, 0, colour);
    if (bold && gdev_fontfile(&f) == gdev_fontfile(&ps->font))
        gdev_fontdraw(&f, cv, x + std::max(1, ps->font.em / 24), y, text, n, 0, 0, colour);
    if (underline) {
        const int base = y + ps->font.ascent + std::max(1, ps->font.descent / 3);
        const int thick = std::max(1, ps->font.em / 20);
        cv->rect(raster::Pen{true, 0, 0}, raster::Brush::solid(colour), x, base, x + n * ps->charwidth, base + thick);
    }
}

// ---- The job -------------------------------------------------------------------------------------

// The default print font: "Courier New" a sixtieth of the page's width high,
// in screen units.
void default_font(view_prnset* ps, const pal_printer& printer)
{
    pal_logfont f;
    f.face = "Courier New";
    f.weight = 300;
    f.pitchandfamily = 0x35;
    f.charset = 1;
    f.height =
        static_cast<long>(static_cast<long long>(printer.width_px()) / 60 * SCREEN_DPI / std::max(1, printer.dpi));
    ps->logfont = f;
}

// A margin in printer pixels.  A negative one is the page's edge (beyond it
// lines would be lost); one beyond any page is held to a size that still
// leaves no room rather than overflowing.
int margin_px(int dpi, double inches)
{
    if (!(inches == inches))
        return 0;
    return static_cast<int>(std::clamp(dpi * inches, 0.0, 1e7));
}

// Tears a job down: a document still open abandoned (its file erased), the
// main window enabled, the progress window, the page and the device context
// gone, the job flag cleared.
void job_end(view_prnset* ps)
{
    if (ps->dc && ps->dc->docstarted)
        end_document(ps, true);
    enable_main(true);
    if (ps->progress && pal_iswindow(ps->progress))
        pal_destroywindow(ps->progress);
    ps->progress = 0;
    if (ps->dc) {
        if (ps->dc->fd >= 0)
            fio_close(ps->dc->fd);
        delete ps->dc;
        ps->dc = nullptr;
    }
    ps->font = gdev_font{};
    ps->prevfont = gdev_font{};
    job = nullptr;
    job_running = false;
}

// Ends the running job on a way out that did not end it: an exception (an
// allocation that failed half way) leaves no half-written file, and the next
// print is not refused as one already running.
class job_owner {
public:
    explicit job_owner(view_prnset* ps) : ps_(ps) {}
    job_owner(const job_owner&) = delete;
    job_owner& operator=(const job_owner&) = delete;
    ~job_owner()
    {
        if (ps_ && job == ps_) {
            try {
                job_end(ps_);
            } catch (...) {
                // Nothing more can be given back while the exception unwinds.
            }
        }
    }
    void release() { ps_ = nullptr; }

private:
    view_prnset* ps_;
};

// Steps up to the open pager: the print dialog (or the default printer),
// the font, the Settings dialog, the margins and the progress window.  0 when
// the pager is open; 1 when nothing is to be printed; 198 when the margins
// and font leave no line or column, 950 when the pager has no memory for its
// own context (after the message).  `source` is the
// output context whose lines are to be paginated (a file), or null.
int job_begin(view_prnset* ps, view_window* w, bool nodialog, bool* chose_selection, qtx_context* source)
{
    if (job_running)
        return 1;
    const pal_hwnd owner = owner_of(w);
    // The printer and the file.
    pal_printdlg pd = nodialog ? pal_printdlg{} : remembered;
    pd.owner = owner;
    pd.flags = PD_RETURNDC | PD_COLLATE | PD_NOPAGENUMS | (ps->selection ? 0u : PD_NOSELECTION) |
               (nodialog ? PD_RETURNDEFAULT : 0u);
    pd.selection = false;
    if (nodialog)
        pd.file = ps->printtofile ? std::string(ps->printfile, strnlen(ps->printfile, VIEW_PRNPATH)) : "";
    if (!pal_printdialog(pd))
        return 1;
    const pal_printer* printer = pal_defaultprinter();
    if (!printer)
        return 1;
    if (!nodialog) {
        remembered = pd;
        remembered.selection = false;
    }
    if (pd.file.empty())
        return 1;  // the printer prints only into a file
    *chose_selection = pd.selection;

    // The font: a translator's size, else the stored font, else the default.
    if (nodialog && ps->fontsize > 0) {
        default_font(ps, *printer);
        ps->logfont.height = -static_cast<long>(std::min(ps->fontsize, 100000)) * SCREEN_DPI / 72;
        ps->logfont.width = 0;
    } else if (!view_hooks.loadfont || view_hooks.loadfont(ps->name.c_str(), ps->logfont)) {
        default_font(ps, *printer);
    }

    job_running = true;
    job = ps;
    job_owner running(ps);
    ps->cancelled = false;
    ps->aborted = false;
    ps->pages = 0;
    if (!nodialog) {
        if (pal_dialogbox(view_prnsettingstemplate(), owner, view_prnsettingsproc, reinterpret_cast<pal_lparam>(ps)) !=
            IDOK) {
            job_end(ps);
            return 1;
        }
        view_prnsaveprefs(ps);
    }

    // The font at the printer's resolution.
    const int dpi = std::max(1, printer->dpi);
    const long height = std::clamp(ps->logfont.height, -100000L, 100000L) * dpi / SCREEN_DPI;
    gdev_fontselect(&ps->font, ps->logfont.face.c_str(), static_cast<int>(height), 0);
    ps->prevfont = ps->font;
    ps->lineheight = ps->font.ascent + ps->font.descent;  // no external leading
    ps->charwidth = gdev_fontwidth(&ps->font, "x", 1);

    // Margins in characters and lines, and what the page holds.
    const int lh = std::max(1, ps->lineheight), cw = std::max(1, ps->charwidth);
    ps->leftcols = margin_px(dpi, ps->lmargin) / cw;
    ps->rightcols = margin_px(dpi, ps->rmargin) / cw;
    ps->toplines = margin_px(dpi, ps->tmargin) / lh;
    ps->bottomlines = margin_px(dpi, ps->bmargin) / lh;
    const int lines = ps->lineheight > 0 ? printer->height_px() / lh : 0;
    const int columns = ps->charwidth > 0 ? printer->width_px() / cw : 0;
    const int width = columns - ps->leftcols - ps->rightcols;
    const int length = lines - ps->toplines - ps->bottomlines;
    if (width < 1 || length < 1) {
        // A page without a line or a column would never take a line.
        out_err("print margins and font leave no room for text on the page\n");
        job_end(ps);
        return 198;
    }

    ps->dc = new view_prndc;
    ps->dc->printer = *printer;
    ps->dc->file = pd.file;
    ps->dc->bodylines = length;
    ps->docoutput = pd.file;

    ps->progress =
        pal_createdialog(pal_printprogress_template(), owner, view_prndlgproc, reinterpret_cast<pal_lparam>(ps));

    std::snprintf(ps->pager.title, sizeof ps->pager.title, "%s", ps->headertext);
    std::snprintf(ps->pager.user, sizeof ps->pager.user, "%s", ps->user);
    std::snprintf(ps->pager.project, sizeof ps->pager.project, "%s", ps->projecttext);
    if (!out_pageropen(source, &ps->pager, view_prncallback, ps, width, length, ps->leftcols, ps->toplines, ps->logo)) {
        // No memory for the pager's own context: nothing would be printed.
        job_end(ps);
        return err_nomem();
    }
    running.release();  // the caller's now
    return 0;
}

bool pager_done(const out_pager& p) { return p.state >= 4; }

}  // namespace

bool view_printing() { return job_running; }

pal_lresult view_prndlgproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        if (const pal_hmenu sys = pal_getsystemmenu(dlg, false))
            pal_enablemenuitem(sys, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
        return 1;
    case WM_COMMAND:
        // Cancel: the job stops at the pager's next step.
        if (job && job->progress == dlg) {
            job->cancelled = true;
            job->progress = 0;
        }
        enable_main(true);
        pal_destroywindow(dlg);
        return 1;
    case WM_PRNSTATE:
        if (wp == 0) {
            if (const pal_hwnd b = pal_getdlgitem(dlg, IDCANCEL))
                pal_enablewindow(b, false);
            pal_setdlgitemtext(dlg, PRINTDLG_STATUS, "Sending to Printer.");
        } else {
            pal_setdlgitemtext(dlg, PRINTDLG_STATUS, "Printing in progress.");
        }
        return 1;
    default: return 0;
    }
}

int view_prncallback(void* data, const qtx_line* line, int code)
{
    auto* ps = static_cast<view_prnset*>(data);
    view_prndc* dc = ps->dc;
    if (!dc)
        return code == PAGER_OPEN || code == PAGER_CLOSED ? 0 : PAGER_CANCEL;
    // The progress window's Cancel stops the job at the next step.
    if (code != PAGER_ENDDOC && code != PAGER_CLOSED && code != PAGER_ENDPAGE) {
        con_pollmessages();
        if (ps->cancelled) {
            dc->aborted = true;
            return PAGER_CANCEL;
        }
    }
    switch (code) {
    case PAGER_LINE:
        // A page too short for the pager's breaks is one long page to the
        // pager: the device breaks it itself.
        if (dc->pageopen && dc->row >= dc->bodylines) {
            if (!end_page(ps)) {
                dc->aborted = true;
                return PAGER_CANCEL;
            }
        }
        if (!dc->pageopen)
            begin_page(ps);
        view_prnline(line, ps, ps->leftcols, dc->row, false);
        ++dc->row;
        return 0;
    case PAGER_BEGINDOC:
        if (!begin_document(ps)) {
            dc->aborted = true;
            return PAGER_CANCEL;
        }
        enable_main(false);
        if (ps->progress)
            pal_sendmessage(ps->progress, WM_PRNSTATE, 1, 0);
        return 0;
    case PAGER_BEGINPAGE:
        begin_page(ps);
        ps->prevfont = ps->font;
        if (ps->toplines > 1 && ps->header && line)
            view_prnline(line, ps, ps->leftcols, -2, false);
        dc->row = 0;
        return 0;
    case PAGER_CMDNUMBER:
        if (ps->cmdnumber && line) {
            if (!dc->pageopen)
                begin_page(ps);
            view_prnline(line, ps, ps->leftcols, dc->row, true);
        }
        return 0;
    case PAGER_ENDPAGE:
        ps->font = ps->prevfont;
        if (dc->aborted || ps->cancelled) {
            dc->pageopen = false;  // an abandoned job writes no more pages
            return 0;
        }
        if (!end_page(ps)) {
            dc->aborted = true;
            return PAGER_CANCEL;
        }
        return 0;
    case PAGER_ENDDOC:
        if (dc->aborted || ps->cancelled) {
            end_document(ps, true);
            ps->aborted = true;
            return 0;
        }
        // The last page of a page-less job.
        if (dc->pageopen && !end_page(ps)) {
            end_document(ps, true);
            ps->aborted = true;
            return 0;
        }
        if (ps->progress)
            pal_sendmessage(ps->progress, WM_PRNSTATE, 0, 0);
        end_document(ps, false);
        return 0;
    default: return 0;
    }
}

void view_prnline(const qtx_line* line, view_prnset* ps, int column, int row, bool right)
{
    if (!line || !ps->dc || !ps->dc->canvas)
        return;
    const char* text = qtx_line_text(line);
    const int len = qtx_line_textlen(line);
    const int y = (row + ps->toplines) * ps->lineheight;
    const int start = right ? column - (len + 1) : column;
    const int cw = ps->charwidth;
    const unsigned char* runs = qtx_line_runs(line);
    for (int col = 0; col < len;) {
        std::uint8_t style = 0;
        int end = qtx_styleat(runs, col, &style);
        if (end <= col || end > len)
            end = len;
        const int entry = style & QTX_CLASSMASK;
        const raster::Color colour = ps->styles[entry == 0 ? 3 : entry].colour;
        const int font = style & QTX_FONTMASK;
        const bool bold = ps->styles[entry].bold || font == QTX_BOLD;
        const bool italic = font == QTX_ITALIC;
        const bool underline = ps->styles[entry].underline || (style & QTX_UNDERLINE);
        const int x = (start + col) * cw;
        if (style & QTX_LINEDRAW) {
            for (int c = col; c < end; ++c)
                draw_box(ps, (start + c) * cw, y, static_cast<unsigned char>(text[c]), colour);
        } else if (bold) {
            // One cell at a time, so that the columns stay aligned.
            for (int c = col; c < end; ++c)
                draw_text(ps, (start + c) * cw, y, text + c, 1, colour, true, italic, underline);
        } else {
            draw_text(ps, x, y, text + col, end - col, colour, false, italic, underline);
        }
        col = end;
    }
}

int view_prnwindow(view_prnset* ps, view_window* w, bool nodialog)
{
    if (!ps || !w || !w->pane || !pal_iswindow(w->pane) || job_running)
        return 1;
    bool chose_selection = false;
    const int rc = job_begin(ps, w, nodialog, &chose_selection, nullptr);
    if (rc)
        return rc;
    const job_owner owner(ps);
    long first = view_firstindex(w) + 1, last = w->newest;
    if (chose_selection && w->sel.active && w->sel.anchorline >= 0 && w->sel.endline >= 0) {
        first = std::min(w->sel.anchorline, w->sel.endline) + 1;
        last = std::max(w->sel.anchorline, w->sel.endline) + 1;
    }
    for (long n = first; n <= last && !pager_done(ps->pager); ++n)
        if (const qtx_line* l = view_line(w, n))
            out_pagerline(&ps->pager, l, QTX_SINK_LINE);
    out_pagerline(&ps->pager, nullptr, QTX_SINK_CLOSE);
    out_pagerclose(&ps->pager);
    const bool ok = !ps->aborted;
    job_end(ps);
    return ok ? 0 : 1;
}

int view_prnfile(int fd, view_prnset* ps, view_window* w, bool nodialog, bool plain)
{
    // The window is the dialogs' owner only: a file prints without one.
    if (!ps || fd < 0 || job_running)
        return 1;
    qtx_context* source = qtx_create();
    if (!source)
        return 1;
    bool chose_selection = false;
    const int rc = job_begin(ps, w, nodialog, &chose_selection, source);
    if (rc) {
        qtx_close(source);
        return rc;
    }
    const job_owner owner(ps);
    int lineend = 0;
    qtx_writetext_begin(&lineend);
    char buf[512];
    while (!pager_done(ps->pager)) {
        if (brk_poll() != 0) {
            // A Break abandons the document: nothing of it is kept.
            if (ps->dc)
                ps->dc->aborted = true;
            ps->cancelled = true;
            break;
        }
        const long n = fio_read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        if (plain)
            qtx_writeplainlines(&lineend, source, buf, static_cast<int>(n));
        else
            qtx_writetext(&lineend, source, buf, static_cast<int>(n));
    }
    qtx_close(source);  // the end of the input reaches the pager
    out_pagerclose(&ps->pager);
    const bool ok = !ps->aborted;
    job_end(ps);
    return ok ? 0 : 1;
}

int view_print(view_window* w)
{
    if (!w || !w->pane || job_running)
        return 1;
    view_prnset ps;
    view_prndefaults(&ps);
    view_prnloadprefs(&ps);
    ps.selection = w->sel.active && w->sel.anchorline >= 0 && w->sel.endline >= 0;
    return view_prnwindow(&ps, w, false);
}
