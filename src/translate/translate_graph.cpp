// The graph runs of `translate`: a .gph file or the Graph window's graph
// replayed into the PostScript/EPS device, onto the printer, or into a
// Windows or enhanced metafile.  (Graph2png and Graph2tif copy the window's
// picture: src/graphwin.)
//
// Each run loads its output settings from the graph preferences and then
// applies the options of the command line, for this run only: the
// preference records are never written.  The options are read in a fixed
// order, so scheme() comes before the pens and magnifications that change
// it.  Every failure after the output was opened or test-created erases it.
#include <cstring>
#include <memory>
#include <string>

#include "run_options.h"
#include "zanto/core/fileio.h"
#include "zanto/core/pending_file.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/render/gdev.h"
#include "zanto/render/gprefs.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/render/grwin.h"
#include "zanto/core/lex.h"
#include "zanto/pal/pal.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/render/psw.h"
#include "zanto/core/rc.h"
#include "zanto/translate/translate.h"
#include "zanto/translate/translate_runs.h"

namespace {

constexpr int RC_OUTPUT = 693;

// ---- The settings the options change, wherever they live ------------------------------------

// A view of the output settings of one run: the PostScript context or the
// graph object's output settings.  Null members are settings the run's
// reader does not take.
struct gsettings {
    unsigned char* logo = nullptr;
    unsigned char* cmyk = nullptr;
    unsigned char* zantofonts = nullptr;
    unsigned char* usegphsize = nullptr;
    char* fontface = nullptr;
    std::size_t fontface_size = 0;
    std::int32_t* pagesize = nullptr;
    double* pagewidth = nullptr;
    double* pageheight = nullptr;
    double* lmargin = nullptr;
    double* tmargin = nullptr;
    unsigned char* preview = nullptr;
    double* xsize = nullptr;
    double* ysize = nullptr;
    std::int32_t* resx = nullptr;
    std::int32_t* resy = nullptr;
    std::int32_t* mag = nullptr;
    std::int32_t* xmag = nullptr;
    std::int32_t* ymag = nullptr;
    std::int32_t* orientation = nullptr;
    std::int32_t* symmag_all = nullptr;
    std::int32_t* symmag = nullptr;  // GDEV_NSYMCLASSES entries
    // Pen 0 is the background.
    void (*setrgb)(void* target, int pen, int red, int green, int blue) = nullptr;
    void (*setthick)(void* target, int pen, int thick) = nullptr;
    void* target = nullptr;
};

gsettings view_of(psw_ctx* c)
{
    gsettings v;
    v.logo = &c->logo;
    v.cmyk = &c->cmyk;
    v.zantofonts = &c->zantofonts;
    v.usegphsize = &c->usegphsize;
    v.fontface = c->fontface;
    v.fontface_size = sizeof c->fontface;
    if (c->eps) {
        v.preview = &c->preview;
    } else {
        v.pagesize = &c->pagesize;
        v.pagewidth = &c->pagewidth;
        v.pageheight = &c->pageheight;
        v.lmargin = &c->lmargin;
        v.tmargin = &c->tmargin;
    }
    v.xsize = &c->xsize;
    v.ysize = &c->ysize;
    v.mag = &c->mag;
    v.xmag = &c->xmag;
    v.ymag = &c->ymag;
    v.orientation = &c->orientation;
    v.symmag_all = &c->symmag_all;
    v.symmag = c->symmag;
    v.target = c;
    v.setrgb = [](void* t, int pen, int r, int g, int b) {
        psw_pen& p = static_cast<psw_ctx*>(t)->pens[pen];
        p.red = r;
        p.green = g;
        p.blue = b;
    };
    v.setthick = [](void* t, int pen, int thick) { static_cast<psw_ctx*>(t)->pens[pen].thick = thick; };
    return v;
}

gsettings view_of(gdev_outset* o)
{
    gsettings v;
    v.usegphsize = &o->usegphsize;
    v.xsize = &o->xsize;
    v.ysize = &o->ysize;
    v.mag = &o->mag;
    v.xmag = &o->xmag;
    v.ymag = &o->ymag;
    v.symmag_all = &o->symmag_all;
    v.symmag = o->symmag;
    v.target = o;
    v.setrgb = [](void* t, int pen, int r, int g, int b) {
        gdev_pen& p = static_cast<gdev_outset*>(t)->pens[pen];
        p.red = static_cast<unsigned char>(r);
        p.green = static_cast<unsigned char>(g);
        p.blue = static_cast<unsigned char>(b);
        p.color = static_cast<gr_rgb>(p.red) + 256u * p.green + 65536u * p.blue;
    };
    v.setthick = [](void* t, int pen, int thick) { static_cast<gdev_outset*>(t)->pens[pen].width = thick; };
    return v;
}

// ---- Option readers ------------------------------------------------------------------------------------

int opt_size(const char* name, double* dst, unsigned char* usegphsize)
{
    bool given = false;
    if (int rc = topt_realin(name, 2, dst, 0.5, 20, &given))
        return rc;
    if (given)
        *usegphsize = 0;
    return 0;
}

int opt_margin(const char* name, double* dst) { return topt_realin(name, 2, dst, 0, 20); }

// A graph scheme word: its scheme record's background, pens, thicknesses and
// symbol magnifications.
int opt_scheme(const gsettings& v)
{
    std::string word;
    if (!topt_word("scheme", 5, word))
        return 0;
    static const struct {
        const char* name;
        int min;
        int scheme;
    } schemes[] = {{"blackbg", 5, GREC_SCHEME_BLACKBG},       {"whitebg", 5, GREC_SCHEME_WHITEBG},
                   {"monochrome", 4, GREC_SCHEME_MONOCHROME}, {"custom1", 7, GREC_SCHEME_CUSTOM1},
                   {"custom2", 7, GREC_SCHEME_CUSTOM2},       {"custom3", 7, GREC_SCHEME_CUSTOM3}};
    for (const auto& s : schemes) {
        if (!prs_isabbrev(word.c_str(), s.name, s.min))
            continue;
        const grec_scheme& sc = grec_prefs.schemes[s.scheme];
        for (int pen = 0; pen < 10; ++pen) {
            v.setrgb(v.target, pen, sc.pens[pen].red, sc.pens[pen].green, sc.pens[pen].blue);
            v.setthick(v.target, pen, sc.pens[pen].thick);
        }
        *v.symmag_all = sc.symmag_all;
        for (int i = 0; i < GDEV_NSYMCLASSES; ++i)
            v.symmag[i] = static_cast<std::int32_t>(gdev_muldiv(sc.symmag_all, sc.symmag[i], 100));
        return 0;
    }
    return topt_invalidword("scheme", word);
}

// "invalid rgb value in name()", 198.
int bad_rgb(const char* name)
{
    out_classguard keep;
    out_err(std::string("invalid rgb value in ") + name + "()\n");
    return RC_SYNTAX;
}

// Red, green and blue: three integers 0-255 separated by single blanks.
int opt_rgb(const gsettings& v, const char* name, int min, int pen)
{
    char buf[200];
    prs_opt_string(name, min, buf, sizeof buf);
    if (prs_cmd.opts.last_found == 0)
        return 0;
    const std::string text = buf;
    std::string parts[3];
    int n = 0;
    std::size_t at = 0;
    // Exactly three parts, each ended by one blank or the end of the text.
    for (; n < 3 && at <= text.size(); ++n) {
        const std::size_t blank = text.find(' ', at);
        parts[n] = text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
        at = blank == std::string::npos ? text.size() + 1 : blank + 1;
    }
    if (n != 3 || at <= text.size())
        return bad_rgb(name);
    int rgb[3];
    static const char* const which[3] = {"r value", "g value", "b value"};
    for (int i = 0; i < 3; ++i)
        if (!topt_readint(parts[i], &rgb[i]))
            return bad_rgb(name);
    for (int i = 0; i < 3; ++i)
        if (int rc = prs_check_irange(which[i], rgb[i], 0, 255))
            return rc;
    v.setrgb(v.target, pen, rgb[0], rgb[1], rgb[2]);
    return 0;
}

// scheme(), then the symbol magnifications, pen colours, background and
// thicknesses, which change what the scheme gave.
int opt_colours(const gsettings& v)
{
    if (int rc = opt_scheme(v))
        return rc;
    int m = 0;
    bool given = false;
    if (int rc = topt_int("symmag_all", 10, &m, &given))
        return rc;
    if (given) {
        *v.symmag_all = m;
        for (int i = 0; i < GDEV_NSYMCLASSES; ++i)
            v.symmag[i] = static_cast<std::int32_t>(gdev_muldiv(m, v.symmag[i], 100));
    }
    static const struct {
        const char* name;
        int cls;
    } symbols[] = {{"symmag_O", GDEV_SYM_O}, {"symmag_S", GDEV_SYM_S}, {"symmag_T", GDEV_SYM_T},
                   {"symmag_o", GDEV_SYM_o}, {"symmag_d", GDEV_SYM_d}, {"symmag_p", GDEV_SYM_p},
                   {"symmag_x", GDEV_SYM_x}};
    for (const auto& s : symbols) {
        given = false;
        int p = 0;
        if (int rc = topt_int(s.name, 8, &p, &given))
            return rc;
        if (given)
            v.symmag[s.cls] = static_cast<std::int32_t>(gdev_muldiv(*v.symmag_all, p, 100));
    }
    for (int pen = 1; pen <= 9; ++pen) {
        const std::string name = "pen" + std::to_string(pen) + "_color";
        if (int rc = opt_rgb(v, name.c_str(), 6, pen))
            return rc;
    }
    if (int rc = opt_rgb(v, "background_color", 12, 0))
        return rc;
    for (int pen = 1; pen <= 9; ++pen) {
        const std::string name = "pen" + std::to_string(pen) + "_thick";
        int t = 0;
        given = false;
        if (int rc = topt_int(name.c_str(), 6, &t, &given))
            return rc;
        if (!given)
            continue;
        if (int rc = prs_check_irange(name.c_str(), t, 1, 9))
            return rc;
        v.setthick(v.target, pen, t);
    }
    return 0;
}

int opt_sizes(const gsettings& v)
{
    if (int rc = opt_size("xsize", v.xsize, v.usegphsize))
        return rc;
    if (int rc = opt_size("ysize", v.ysize, v.usegphsize))
        return rc;
    if (int rc = topt_int("mag", 3, v.mag))
        return rc;
    if (int rc = topt_int("xmag", 3, v.xmag))
        return rc;
    return topt_int("ymag", 3, v.ymag);
}

int opt_orientation(const gsettings& v)
{
    std::string word;
    if (!topt_word("orientation", 3, word))
        return 0;
    if (prs_isabbrev(word.c_str(), "portrait", 1))
        *v.orientation = 0;
    else if (prs_isabbrev(word.c_str(), "landscape", 1))
        *v.orientation = 1;
    else
        return topt_invalidword("orientation", word);
    return 0;
}

}  // namespace

// ---- The three readers ---------------------------------------------------------------------------------

int trans_opts_gps(psw_ctx* ctx)
{
    const gsettings v = view_of(ctx);
    if (int rc = topt_onoff("logo", 4, v.logo))
        return rc;
    if (int rc = topt_onoff("cmyk", 4, v.cmyk))
        return rc;
    if (int rc = topt_onoff("zantofonts", 6, v.zantofonts))
        return rc;
    if (int rc = topt_onoff("usegphsize", 6, v.usegphsize))
        return rc;
    topt_text("fontface", 8, v.fontface, v.fontface_size, v.fontface_size - 1);
    if (ctx->eps) {
        if (int rc = topt_onoff("preview", 3, v.preview))
            return rc;
    } else {
        std::string word;
        if (topt_word("pagesize", 8, word)) {
            int code = *v.pagesize;
            double w = *v.pagewidth, h = *v.pageheight;
            if (int rc = trans_parsepagesize(&code, word.c_str(), &w, &h))
                return rc;
            *v.pagesize = code;
            if (code != TRANS_PAGE_CUSTOM) {
                *v.pagewidth = w;
                *v.pageheight = h;
            }
        }
        if (int rc = opt_margin("lmargin", v.lmargin))
            return rc;
        if (int rc = opt_margin("tmargin", v.tmargin))
            return rc;
    }
    if (int rc = opt_sizes(v))
        return rc;
    if (int rc = opt_colours(v))
        return rc;
    if (int rc = opt_orientation(v))
        return rc;
    return prs_opt_check();
}

int trans_opts_gprn(gdev_outset* o)
{
    const gsettings v = view_of(o);
    if (int rc = topt_onoff("logo", 4, &o->logo))
        return rc;
    if (int rc = topt_onoff("usegphsize", 6, v.usegphsize))
        return rc;
    if (int rc = opt_margin("lmargin", &o->lmargin))
        return rc;
    if (int rc = opt_margin("tmargin", &o->tmargin))
        return rc;
    if (int rc = opt_sizes(v))
        return rc;
    if (int rc = opt_colours(v))
        return rc;
    return prs_opt_check();
}

int trans_opts_gexport(gdev_outset* o)
{
    const gsettings v = view_of(o);
    topt_text("fontface", 8, o->fontface, sizeof o->fontface, 81);
    if (int rc = topt_onoff("usegphsize", 6, v.usegphsize))
        return rc;
    if (int rc = topt_int("resx", 4, &o->resx))
        return rc;
    if (int rc = topt_int("resy", 4, &o->resy))
        return rc;
    if (int rc = opt_sizes(v))
        return rc;
    if (int rc = opt_colours(v))
        return rc;
    return prs_opt_check();
}

// ---- The runs ----------------------------------------------------------------------------------------

namespace {

// The absolute path of the output that the graph object's printing or
// metafile names while a run lasts.
std::string run_outname;

bool has_window(const grwin_graph* g) { return g && g->window && pal_iswindow(g->window); }

int no_graph_window()
{
    out_classguard keep;
    out_err("no Graph window open\n");
    return 601;
}

int fail(const char* text, int rc)
{
    out_classguard keep;
    out_err(text);
    return rc;
}

// The Graph window's graph ready to be read: finished (and with only_finished
// clear, in a window), its stream rewound.
int window_checks(grwin_graph* g, bool only_finished)
{
    if (!g || !g->complete || (!only_finished && !has_window(g)))
        return no_graph_window();
    if (grec_rewindread(&g->stream))
        return fail("could not read from Graph window\n", 692);
    return 0;
}

// A private stream on the .gph file that translate opened.  The descriptor is
// translate's: the stream is only detached from it, never closes it.
struct gph_input {
    std::unique_ptr<grec_stream> s;
    ~gph_input()
    {
        if (s)
            s->open = 0;
    }
    int open(int fd)
    {
        s = std::make_unique<grec_stream>();
        std::memset(s.get(), 0, sizeof(grec_stream));
        s->namedfile = 1;
        s->byteorder = GREC_BYTEORDER;
        s->descriptor = fd;
        if (fd < 0 || grec_streamopen(s.get(), nullptr) != 0) {
            s.reset();
            return fail("could not initialize input file\n", 603);
        }
        return 0;
    }
};

// Test-creates the output; its absolute path kept for the graph object.
int test_create(const char* output, int flags)
{
    char path[PATH_BUFSIZE];
    if (int rc = run_testcreate(output, flags, path))
        return rc;
    run_outname = path;
    return 0;
}

// The graph object's print and metafile state handed back at the end of a run.
struct object_state {
    grwin_graph* g;
    explicit object_state(grwin_graph* graph) : g(graph) {}
    ~object_state()
    {
        g->outname = nullptr;
        g->printing = 0;
        g->copying = 0;
    }
};

// Replays the stream through the graph object's own device (the printer page
// or the metafile it draws on).  The output settings are the caller's.
int replay_object(grwin_graph* g, grec_stream* s, bool printing)
{
    const grec_devslot slot(g->device.callback, g->device.data);
    if (slot.slot() < 0)
        return GREC_RNOTHING;
    grec_devbegin();
    grec_devcolors(g);
    int rc = 0;
    for (;;) {
        if (printing) {
            // The progress dialog's Cancel arrives among the messages.
            con_pumpinput();
            if (g->abort) {
                rc = 1;
                break;
            }
        }
        rc = grec_replayrec(s, grec_readbyte(s));
        if (rc != 0)
            break;
    }
    grec_devend();
    return rc;
}

// PostScript and EPS from a stream that is ready.
int run_ps(const char* output, psw_ctx* ctx, grec_stream* s, int flags)
{
    grwin_graph* g = grwin_current;
    psw_loadprefs(ctx);
    if (int rc = trans_opts_gps(ctx))
        return rc;
    // The file is erased on every way out but the one that wrote it whole.
    fio_inplacefile file;
    const int fd = file.open(output, flags | FIO_WRITE);
    if (fd < 0)
        return -fd;
    ctx->fd = fd;
    const int rc = psw_write(ctx, g, s);
    const bool closed = file.close();
    ctx->fd = -1;
    if (rc != 1 || !closed) {
        file.discard();
        if (rc == 1 || rc == RC_OUTPUT)
            return err_file(RC_OUTPUT, output);
        return grec_gpherror(rc == GREC_RNOTHING ? GREC_RNOTGPH : rc, nullptr);
    }
    if (ctx->preview) {
        if (has_window(g)) {
            if (int prc = psw_preview(g, ctx, output)) {
                file.discard();
                return prc;
            }
        } else {
            out_classguard keep;
            out_textin(OUT_TEXT, "(note: preview() option ignored because Graph window not open)");
            out_nl();
        }
    }
    file.keep();
    trans_note_written(output, ctx->eps ? "EPS" : "PostScript");
    return 0;
}

// The printer, from a stream that is ready.
int run_prn(const char* output, grec_stream* s, int flags)
{
    grwin_graph* g = grwin_current;
    object_state restore(g);
    run_outname.clear();
    if (output && *output)
        if (int rc = test_create(output, flags))
            return rc;
    g->outname = run_outname.empty() ? nullptr : run_outname.c_str();
    g->printing = 1;
    grec_devsetup(g);
    if (int rc = trans_opts_gprn(&g->outset))
        return rc;
    if (grwin_printbegin(g, true) != 0)
        return fail("could not initialize printer\n", RC_OUTPUT);
    int rc = 0;
    try {
        rc = replay_object(g, s, true);
    } catch (...) {
        // An allocation that failed half way: the job ends aborted, its file erased.
        grwin_printend(g, true);
        throw;
    }
    if (rc != 1) {
        grwin_printend(g, true);
        if (!run_outname.empty())
            fio_eraseregular(run_outname.c_str());
        return rc == GREC_RNOTHING ? fail("could not read from Graph window\n", 692) : grec_gpherror(rc, nullptr);
    }
    if (grwin_printend(g, false) != 0)
        return fail("error sending to printer\n", RC_OUTPUT);
    return 0;
}

// A Windows (emf false) or enhanced (emf true) metafile, from a stream that is ready.
int run_metafile(const char* output, grec_stream* s, int flags, bool emf)
{
    if (!output || !*output)
        return fail("must specify output file\n", RC_SYNTAX);
    grwin_graph* g = grwin_current;
    object_state restore(g);
    if (int rc = test_create(output, flags))
        return rc;
    g->outname = run_outname.c_str();
    g->copying = 1;
    grec_devsetup(g);
    g->target.left = 0;
    g->target.top = 0;
    if (int rc = trans_opts_gexport(&g->outset))
        return rc;
    grwin_wmftemp tmp;                    // the Windows metafile's temporary, erased on every way out
    fio_inplacefile emffile;              // the enhanced metafile's output, erased unless the finish keeps it
    const grwin_metafile_scope scope(g);  // the device's own context back, however the drawing ends
    if ((emf ? grwin_emfopen(g, emffile) : grwin_tmpwmf(g, tmp)) != 0)
        return fail("could not initialize metafile\n", RC_OUTPUT);
    g->copying = 1;
    const int rc = replay_object(g, s, false);
    if (rc != 1) {
        if (emf)
            grwin_emffinish(g, emffile);
        else
            grwin_wmffinish(g, tmp);
        fio_eraseregular(run_outname.c_str());
        return rc == GREC_RNOTHING ? fail("could not read from Graph window\n", 692) : grec_gpherror(rc, nullptr);
    }
    if ((emf ? grwin_emffinish(g, emffile) : grwin_wmffinish(g, tmp)) != 0) {
        fio_eraseregular(run_outname.c_str());
        return fail("error creating metafile\n", RC_OUTPUT);
    }
    trans_note_written(output, emf ? "Enhanced Metafile" : "Windows Metafile");
    return 0;
}

}  // namespace

int trans_run_gphps(const char* output, psw_ctx* ctx, int in, int flags)
{
    gph_input gph;
    if (int rc = gph.open(in))
        return rc;
    return run_ps(output, ctx, gph.s.get(), flags);
}

int trans_run_graphps(const char* output, int flags, psw_ctx* ctx)
{
    if (int rc = window_checks(grwin_current, true))
        return rc;
    return run_ps(output, ctx, &grwin_current->stream, flags);
}

int trans_run_gphprn(const char* output, int in, int flags)
{
    gph_input gph;
    if (int rc = gph.open(in))
        return rc;
    return run_prn(output, gph.s.get(), flags);
}

int trans_run_graphprn(const char* output, int flags)
{
    if (int rc = window_checks(grwin_current, false))
        return rc;
    return run_prn(output, &grwin_current->stream, flags);
}

int trans_run_gphwmf(const char* output, int in, int flags)
{
    gph_input gph;
    if (int rc = gph.open(in))
        return rc;
    return run_metafile(output, gph.s.get(), flags, false);
}

int trans_run_graphwmf(const char* output, int flags)
{
    if (int rc = window_checks(grwin_current, false))
        return rc;
    return run_metafile(output, &grwin_current->stream, flags, false);
}

int trans_run_gphemf(const char* output, int in, int flags)
{
    gph_input gph;
    if (int rc = gph.open(in))
        return rc;
    return run_metafile(output, gph.s.get(), flags, true);
}

int trans_run_graphemf(const char* output, int flags)
{
    if (int rc = window_checks(grwin_current, false))
        return rc;
    return run_metafile(output, &grwin_current->stream, flags, true);
}
