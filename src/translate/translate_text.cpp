// The text and PostScript runs of `translate`: a qtx document, a text log or
// a plain text file, or the lines the Results window or a Viewer holds, laid
// out in pages by the printed-page pager and written either as a text file
// (through the text sink below) or as PostScript pages (through the
// PostScript page device of the output engine).
//
// Each run copies the translator's record, applies the command line's
// options to the copy and hands the copy to the device as its user data, so
// the stored settings never change.  A Break erases the output.
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "run_options.h"
#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/core/pending_file.h"
#include "zanto/core/lex.h"
#include "zanto/output/pager.h"
#include "zanto/lang/parse.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"
#include "zanto/textwin/textwin.h"
#include "zanto/translate/translate.h"
#include "zanto/translate/translate_runs.h"

namespace {

constexpr int RC_NOCONTEXT = 9813;
constexpr int BLOCK = 512;  // bytes of the input rendered at a time

// The text sink's command-number flag: the last thing written was a command
// number in the left margin, so the command's line follows on the same line.
bool trans_cmdnumflag = false;

// The output file of a run; erased unless the run kept it.
struct run_output {
    std::string name;
    fio_inplacefile file;
    int fd = -1;
    int open(const char* output, int flags)
    {
        name = output;
        fd = file.open(output, flags | FIO_WRITE);
        if (fd < 0) {
            const int rc = -fd;
            fd = -1;
            return rc;
        }
        return 0;
    }
    // The end of a run that wrote the pages with result rc: the file closed
    // and kept, and its note; any failure erases it.
    int finish(int rc, const char* format)
    {
        if (rc)
            return rc;
        const bool ok = file.close();
        fd = -1;
        if (!ok)
            return err_file(693, name.c_str());
        file.keep();
        trans_note_written(name.c_str(), format);
        return 0;
    }
};

// Buffered writes of the to-text runs; a failed write is remembered.
struct text_writer {
    int fd = -1;
    std::string buf;
    bool failed = false;
    void put(const char* p, std::size_t n)
    {
        buf.append(p, n);
        if (buf.size() >= 65536)
            flush();
    }
    void put(const std::string& s) { put(s.data(), s.size()); }
    void blanks(int n)
    {
        if (n > 0)
            buf.append(static_cast<std::size_t>(n), ' ');
    }
    bool flush()
    {
        if (!buf.empty() && !failed) {
            const long n = fio_write(fd, buf.data(), buf.size());
            if (n != static_cast<long>(buf.size()))
                failed = true;
        }
        buf.clear();
        return !failed;
    }
};

// The user data of the text sink: the record copy and its writer.
struct text_run {
    trans_txtset set;
    text_writer out;
};

void copy_texts(out_pager* pager, const char* header, const char* user, const char* project)
{
    lex_copyn(pager->title, header, sizeof pager->title);
    lex_copyn(pager->user, user, sizeof pager->user);
    lex_copyn(pager->project, project, sizeof pager->project);
}

// A line-drawing run as text: "-", "|" and "+"; other bytes are dropped.
void trans_txtbox(text_writer& w, const char* text, int from, int to)
{
    for (int k = from; k < to; ++k) {
        const unsigned char b = static_cast<unsigned char>(text[k]);
        if (b == 1 || b == 2 || b == '-')
            w.put("-", 1);
        else if (b == 3 || b == 4 || b == '|')
            w.put("|", 1);
        else if ((b >= 5 && b <= 8) || b == '+')
            w.put("+", 1);
    }
}

// Renders a file's blocks through the source context; a Break stops it.
int render_file(qtx_context* source, int in, bool markup)
{
    int lineend = 0;
    qtx_writetext_begin(&lineend);
    char block[BLOCK];
    for (;;) {
        if (const int rc = brk_poll())
            return rc;
        const long n = fio_read(in, block, sizeof block);
        if (n <= 0)
            return 0;
        if (markup)
            qtx_writetext(&lineend, source, block, static_cast<int>(n));
        else
            qtx_writeplainlines(&lineend, source, block, static_cast<int>(n));
    }
}

// The stored lines of a window, oldest first, to the pager; a Break stops.
int feed_window(view_window* w, out_pager* pager)
{
    int first = 1, last = 0;
    if (w->storekind == 0) {
        if (!w->ring)
            return 0;
        first = static_cast<int>(w->ring->oldestnum);
        last = static_cast<int>(w->ring->nextnum) - 1;
    } else {
        if (!w->spool)
            return 0;
        last = w->spool->nextnum - 1;
    }
    for (int n = first; n <= last; ++n) {
        if (const int rc = brk_poll())
            return rc;
        int len = 0;
        const unsigned char* rec =
            w->storekind == 0 ? resw_ringline(w->ring, n, &len) : view_spoolline(w->spool, n, &len);
        if (!rec || len < 10)
            continue;
        out_pagerline(pager, reinterpret_cast<const qtx_line*>(rec), QTX_SINK_LINE);
    }
    out_pagerline(pager, nullptr, QTX_SINK_CLOSE);
    return 0;
}

bool has_colours(int kind) { return kind == TRANS_QTX2PS || kind == TRANS_VIEWER2PS || kind == TRANS_RESULTS2PS; }

void note_failed_write(const std::string& name) { err_file(693, name.c_str()); }

// The to-text pager run shared by the file and window runs: the pager is
// opened on source (a context whose lines it takes over) or on nothing, and
// feed delivers the lines.
template <class Feed>
int text_pages(text_run& run, run_output& out, qtx_context* source, Feed feed)
{
    run.out.fd = out.fd;
    run.set.out = out.fd;
    trans_cmdnumflag = false;
    auto pager = std::make_unique<out_pager>();
    copy_texts(pager.get(), run.set.headertext, run.set.user, run.set.projecttext);
    // A pager that could not open for want of memory writes nothing: that
    // is an error, never an empty file reported as written.
    const bool opened = out_pageropen(source, pager.get(), trans_txtsink, &run, run.set.linesize, run.set.pagelines,
                                      run.set.lmargin, 0, run.set.logo != 0);
    const int rc = opened ? feed(pager.get()) : 0;
    if (source)
        qtx_close(source);
    out_pagerclose(pager.get());
    if (!opened)
        return err_nomem();
    if (rc)
        return rc;
    if (!run.out.flush()) {
        note_failed_write(out.name);
        return 693;
    }
    return 0;
}

template <class Feed>
int ps_pages(trans_psset& copy, run_output& out, qtx_context* source, Feed feed)
{
    copy.out = out.fd;
    const trans_psgeometry g = trans_psgeom(&copy);
    auto device = std::make_unique<pst_device>();
    trans_psdevice(device.get(), copy, g);
    auto pager = std::make_unique<out_pager>();
    copy_texts(pager.get(), copy.headertext, copy.user, copy.projecttext);
    const bool opened = out_pageropen(source, pager.get(), pst_pagerdevice, device.get(), g.columns,
                                      device->page_length, g.left, g.top, false);
    const int rc = opened ? feed(pager.get()) : 0;
    if (source)
        qtx_close(source);
    out_pagerclose(pager.get());
    const bool written = pst_flush(device.get());
    if (!opened)
        return err_nomem();
    if (rc)
        return rc;
    if (!written) {
        note_failed_write(out.name);
        return 693;
    }
    return 0;
}

// Settings the layout divides by or counts down must be positive.
int check_fontsize(int fontsize) { return prs_check_irange("fontsize", fontsize, 1, INT_MAX); }

}  // namespace

// ---- Options --------------------------------------------------------------------------------------

int trans_opts_txt(trans_txtset* c)
{
    if (int rc = topt_header(c))
        return rc;
    // The line size and the margin are tested also when the record gives them.
    if (int rc = topt_int("linesize", 4, &c->linesize))
        return rc;
    if (int rc = prs_check_irange("linesize", c->linesize, 40, 255))
        return rc;
    if (int rc = topt_int("lmargin", 2, &c->lmargin))
        return rc;
    if (int rc = prs_check_irange("lmargin", c->lmargin, 0, c->linesize))
        return rc;
    if (int rc = topt_int("pagelines", 4, &c->pagelines))
        return rc;
    // The pager counts pages down by this length: none or a negative one
    // would never end a page.
    if (int rc = prs_check_irange("pagelines", c->pagelines, 1, INT_MAX))
        return rc;
    return prs_opt_check();
}

int trans_opts_ps(trans_psset* c, int kind)
{
    if (int rc = topt_header(c))
        return rc;
    std::string word;
    if (topt_word("pagesize", 8, word)) {
        int code = c->pagesize;
        double w = c->pagewidth, h = c->pageheight;
        if (int rc = trans_parsepagesize(&code, word.c_str(), &w, &h))
            return rc;
        c->pagesize = code;
        if (code != TRANS_PAGE_CUSTOM) {
            c->pagewidth = w;
            c->pageheight = h;
        }
    }
    if (int rc = topt_int("fontsize", 4, &c->fontsize))
        return rc;
    if (int rc = check_fontsize(c->fontsize))
        return rc;
    if (int rc = topt_realin("lmargin", 2, &c->lmargin, 0, c->pagewidth))
        return rc;
    if (int rc = topt_realin("rmargin", 2, &c->rmargin, 0, c->pagewidth - c->lmargin))
        return rc;
    if (int rc = topt_realin("tmargin", 2, &c->tmargin, 0, c->pageheight))
        return rc;
    if (int rc = topt_realin("bmargin", 2, &c->bmargin, 0, c->pageheight - c->tmargin))
        return rc;
    if (has_colours(kind) && topt_word("scheme", 5, word)) {
        int scheme = 0;
        if (!topt_schemeword(word, &scheme))
            return topt_invalidword("scheme", word);
        c->scheme = scheme;
    }
    return prs_opt_check();
}

// ---- Devices ----------------------------------------------------------------------------------------

int trans_txtsink(void* user, const qtx_line* line, int code)
{
    auto* run = static_cast<text_run*>(user);
    text_writer& w = run->out;
    const trans_txtset& s = run->set;
    if (code == PAGER_LINE && line) {
        if (!trans_cmdnumflag)
            w.blanks(s.lmargin);
        const char* text = qtx_line_text(line);
        const int len = qtx_line_textlen(line);
        const unsigned char* runs = qtx_line_runs(line);
        int col = 0;
        while (col < len) {
            std::uint8_t style = 0;
            int end = qtx_styleat(runs, col, &style);
            if (end <= col)
                break;
            if (end > len)
                end = len;
            if (style & QTX_LINEDRAW)
                trans_txtbox(w, text, col, end);
            else
                w.put(text + col, static_cast<std::size_t>(end - col));
            col = end;
        }
        if (col < len)
            w.put(text + col, static_cast<std::size_t>(len - col));
        w.put("\r\n", 2);
        trans_cmdnumflag = false;
    } else if (code == PAGER_CMDNUMBER && line && s.cmdnumber) {
        const char* text = qtx_line_text(line);
        const int len = qtx_line_textlen(line);
        if (s.lmargin >= len + 1)
            w.blanks(s.lmargin - len);
        w.put(text, static_cast<std::size_t>(len));
        w.put(" ", 1);
        trans_cmdnumflag = true;
    }
    return 0;
}

trans_psgeometry trans_psgeom(trans_psset* c)
{
    c->lmargin *= 72;
    c->rmargin *= 72;
    c->tmargin *= 72;
    c->bmargin *= 72;
    const double cw = 0.6 * c->fontsize;
    trans_psgeometry g;
    g.columns = static_cast<int>((c->pagewidth * 72 - c->lmargin - c->rmargin) / cw);
    g.lines = static_cast<int>((c->pageheight * 72 - c->tmargin - c->bmargin) / c->fontsize);
    g.left = static_cast<int>(c->lmargin / cw);
    g.top = static_cast<int>(c->tmargin / c->fontsize);
    return g;
}

void trans_psdevice(pst_device* d, const trans_psset& c, const trans_psgeometry& g)
{
    pst_factory(d, c.out);
    d->left = c.lmargin;
    d->right = c.rmargin;
    d->top = c.tmargin;
    d->bottom = c.bmargin;
    d->header = c.header != 0;
    d->cmdnumbers = c.cmdnumber != 0;
    d->logo = c.logo != 0;
    d->fontsize = c.fontsize;
    d->paper_width = c.pagewidth;
    d->paper_height = c.pageheight;
    for (int i = 0; i < TRANS_NCOLORS; ++i) {
        const trans_color& e = c.colors.*trans_colororder[i];
        d->colours[i].red = e.red;
        d->colours[i].green = e.green;
        d->colours[i].blue = e.blue;
        d->colours[i].bold = e.bold != 0;
        d->colours[i].underline = e.underline != 0;
    }
    d->page_width = g.columns;
    // The pager prints no pages of 12 lines or fewer; the device follows it.
    d->page_length = g.lines <= 12 ? 0 : g.lines;
}

// ---- Runs ---------------------------------------------------------------------------------------------

int trans_run_filetxt(const char* output, const trans_txtset* set, int in, int flags, int kind)
{
    auto run = std::make_unique<text_run>();
    run->set = *set;
    if (int rc = trans_opts_txt(&run->set))
        return rc;
    run_output out;
    if (int rc = out.open(output, flags))
        return rc;
    qtx_context* source = qtx_create();
    if (!source)
        return RC_NOCONTEXT;
    const int rc = text_pages(*run, out, source, [&](out_pager*) { return render_file(source, in, true); });
    return out.finish(rc, kind == TRANS_QTX2LOG ? ".log" : ".txt");
}

int trans_run_fileps(const trans_psset* set, const char* output, int in, int flags, int kind)
{
    auto copy = std::make_unique<trans_psset>(*set);
    if (int rc = trans_opts_ps(copy.get(), kind))
        return rc;
    if (kind == TRANS_QTX2PS && copy->scheme >= 0 && copy->scheme < TRANS_NSCHEMES)
        copy->colors = copy->schemes[copy->scheme];
    run_output out;
    if (int rc = out.open(output, flags))
        return rc;
    qtx_context* source = qtx_create();
    if (!source)
        return RC_NOCONTEXT;
    const bool markup = kind == TRANS_QTX2PS;
    const int rc = ps_pages(*copy, out, source, [&](out_pager*) { return render_file(source, in, markup); });
    return out.finish(rc, "PostScript");
}

int trans_run_wintxt(const trans_txtset* set, view_window* w, const char* output, int flags)
{
    if (!w)
        return run_noviewer();
    auto run = std::make_unique<text_run>();
    run->set = *set;
    if (int rc = trans_opts_txt(&run->set))
        return rc;
    run_output out;
    if (int rc = out.open(output, flags))
        return rc;
    const int rc = text_pages(*run, out, nullptr, [&](out_pager* p) { return feed_window(w, p); });
    return out.finish(rc, ".txt");
}

int trans_run_winps(const trans_psset* set, view_window* w, const char* output, int flags)
{
    if (!w)
        return run_noviewer();
    auto copy = std::make_unique<trans_psset>(*set);
    if (int rc = trans_opts_ps(copy.get(), TRANS_VIEWER2PS))
        return rc;
    if (copy->scheme >= 0 && copy->scheme < TRANS_NSCHEMES)
        copy->colors = copy->schemes[copy->scheme];
    run_output out;
    if (int rc = out.open(output, flags))
        return rc;
    const int rc = ps_pages(*copy, out, nullptr, [&](out_pager* p) { return feed_window(w, p); });
    return out.finish(rc, "PostScript");
}
