// Replaying a recorded graph: each record is read back from a stream (the
// current graph, or an as-is .gph file opened as a stream) into grec_args
// and applied exactly as the recorder applied it, so a device cannot tell a
// replay from live drawing.  Before a replay the graph object's output
// settings are filled from the graph preferences of the target.
//
// The data may come from any file, so every count read from it (text
// lengths, the dash count) is bounded by the field it fills before it is
// used, and the values that size the drawing or the waits are bounded as
// the commands that write them bound them; a record that breaks a bound
// ends the replay as damaged data.
#include <cmath>
#include <cstring>

#include "zanto/render/gprefs.h"
#include "zanto/render/grec.h"
#include "zanto/render/grwin.h"
#include "zanto/core/lex.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

namespace {

constexpr int FORMATMAX = 11;     // longest scattervalue format
constexpr double PAGE_MIN = 0.5;  // page sizes in inches, as the graph commands allow
constexpr double PAGE_MAX = 20;
constexpr int SLEEP_MAX = 100000;  // the longest wait of `gdi sleep`, in milliseconds
// Extents in graph units: every graph begins with 32000 x 32000 units fitted
// to its page, so the longer side has 32000 and the shorter at least
// 32000 x PAGE_MIN / PAGE_MAX.
constexpr int EXTENT_MAX = 32000;
constexpr int EXTENT_MIN = 800;

// A begin record's page and extents: the sizes within the commands' range
// (a NaN is outside it), the extents within what fitting gives.  A tiny
// extent would make lines of 16-bit coordinates reach hundreds of graphs
// beyond the drawing.
bool begin_ok(const grec_args_t& a)
{
    return a.xsize >= PAGE_MIN && a.xsize <= PAGE_MAX && a.ysize >= PAGE_MIN && a.ysize <= PAGE_MAX &&
           a.width >= EXTENT_MIN && a.width <= EXTENT_MAX && a.height >= EXTENT_MIN && a.height <= EXTENT_MAX;
}

// A text argument: the short length (characters + 1) and that many bytes,
// into dst of cap bytes.  False when the length does not fit dst: the
// record is damaged.
bool read_text(grec_stream* s, char* dst, int cap, int* length)
{
    const int n = grec_readshort(s);
    if (s->error)
        return true;  // reported as truncated by the caller
    if (n < 0 || n > cap)
        return false;
    grec_readtext(s, dst, static_cast<std::size_t>(cap), n);
    if (length)
        *length = static_cast<int>(std::strlen(dst));
    return true;
}

void read_rgb(grec_stream* s)
{
    grec_args.red = grec_readbyte(s);
    grec_args.green = grec_readbyte(s);
    grec_args.blue = grec_readbyte(s);
}

void read_serset3(grec_stream* s)
{
    grec_args.serset = grec_readshort(s);
    grec_args.xvar = grec_readshort(s);
    grec_args.yvar = grec_readshort(s);
}

// The arguments of an attribute record; false when the record is damaged.
bool read_attribute(grec_stream* s)
{
    grec_args_t& a = grec_args;
    a.subkind = grec_readbyte(s);
    switch (a.subkind) {
    case GREC_A_SYMBOL: a.symbol = static_cast<unsigned char>(grec_readbyte(s)); break;
    case GREC_A_SYMBOLSIZE: a.size = grec_readshort(s); break;
    case GREC_A_PEN: a.pen = static_cast<unsigned char>(grec_readbyte(s)); break;
    case GREC_A_LINERGB:
    case GREC_A_SHADERGB:
    case GREC_A_TEXTRGB: read_rgb(s); break;
    case GREC_A_SHADELEVEL: a.filllevel = grec_readdouble(s); break;
    case GREC_A_SHADEPATTERN: a.fillpattern = static_cast<unsigned char>(grec_readbyte(s)); break;
    case GREC_A_TEXTSIZE: a.textsize = grec_readdouble(s); break;
    case GREC_A_TEXTANGLE: a.textangle = grec_readshort(s); break;  // sign-extended
    case GREC_A_TEXTHALIGN:
    case GREC_A_TEXTVALIGN: a.alignment = static_cast<unsigned char>(grec_readbyte(s)); break;
    case GREC_A_XALPHA: a.xalpha = grec_readdouble(s); break;
    case GREC_A_XBETA: a.xbeta = grec_readdouble(s); break;
    case GREC_A_YALPHA: a.yalpha = grec_readdouble(s); break;
    case GREC_A_YBETA: a.ybeta = grec_readdouble(s); break;
    case GREC_A_LINEDASH: {
        // {n, p0 ... pn}: n + 1 ints follow when n >= 0; the record holds at
        // most 20 of them.  The unused tail is cleared, as the recorder does.
        const int n = grec_readshort(s);
        if (s->error)
            break;
        if (n < -1 || n > GREC_DASHMAX)
            return false;
        a.dash[0] = n;
        for (int i = 1; i < GREC_DASHLEN; ++i)
            a.dash[i] = i <= n + 1 ? grec_readint(s) : 0;
        break;
    }
    case GREC_A_CONNECTTYPE: a.connecttype = static_cast<unsigned char>(grec_readbyte(s)); break;
    case GREC_A_CONNECTMISSING: a.connectmissing = static_cast<unsigned char>(grec_readbyte(s)); break;
    case GREC_A_LINEWIDTH: a.linewidth = grec_readdouble(s); break;
    case GREC_A_GBETA: a.gbeta = grec_readdouble(s); break;
    case GREC_A_JITTER: a.jitter = grec_readdouble(s); break;
    case GREC_A_JITTERSEED: a.jitterseed = grec_readdouble(s); break;
    case GREC_A_XBOUNDS:
    case GREC_A_YBOUNDS:
        a.bounds[0] = grec_readdouble(s);
        a.bounds[1] = grec_readdouble(s);
        break;
    case GREC_A_XTRANSFORM:
    case GREC_A_YTRANSFORM: a.metric = static_cast<unsigned char>(grec_readbyte(s)); break;
    case GREC_A_TEXTFONT: return read_text(s, a.fontname, GREC_FONTMAX + 1, nullptr);
    case GREC_A_NATURALLYWHITE: a.naturallywhite = static_cast<unsigned char>(grec_readbyte(s)); break;
    case GREC_A_USEPENS: a.usepens = static_cast<unsigned char>(grec_readbyte(s)); break;
    default: break;  // the change sub-kinds carry nothing; an unknown one reads nothing
    }
    return true;
}

// The header: magic, version, byte order.  0 when accepted.
int read_header(grec_stream* s)
{
    grec_args_t& a = grec_args;
    const int magic = grec_readbyte(s);
    a.header[0] = static_cast<unsigned char>(magic);
    if (magic != GREC_HEADERMAGIC)
        return GREC_RNOTGPH;
    const int version = grec_readbyte(s);
    if (version < 0)
        return 0;  // truncated: the stream's error tells
    a.header[1] = static_cast<unsigned char>(version);
    if (version == 0 || version == GREC_VERSION_OLD || version == GREC_VERSION_GDI) {
        const int order = grec_readbyte(s);
        if (order >= 0) {
            a.header[2] = static_cast<unsigned char>(order);
            s->byteorder = static_cast<unsigned char>(order);
        }
        return 0;
    }
    if (version < GREC_VERSION_GDI)
        return GREC_ROLDFORMAT;
    return version <= 64 ? GREC_RUPDATED : GREC_RNEWER;
}

// Shorts of a record whose bytes are all in the buffer: one test for the
// lot, decoded into locals first so that the stores into grec_args do not
// make the compiler reload the stream's position between values (the
// drawing loops of a graph are made of these records).
template <int N>
bool fast_shorts(grec_stream* s, int* const (&dst)[N])
{
    if (!grec_buffered(s, 2 * N))
        return false;
    const unsigned char* p = s->buffer + s->position;
    s->position += 2 * N;
    int v[N];
    if (s->byteorder == GREC_BYTEORDER) {
        for (int i = 0; i < N; ++i)
            v[i] = static_cast<std::int16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    } else {
        for (int i = 0; i < N; ++i)
            v[i] = static_cast<std::int16_t>((p[2 * i] << 8) | p[2 * i + 1]);
    }
    for (int i = 0; i < N; ++i)
        *dst[i] = v[i];
    return true;
}

// Every record but the shorts-only ones with their bytes in the buffer.
[[gnu::noinline]] int replay_general(grec_stream* s, int opcode);
int read_general(grec_stream* s, int opcode);

}  // namespace

int grec_replayrec(grec_stream* s, int opcode)
{
    grec_args_t& a = grec_args;
    switch (opcode) {
    case GREC_LINE:
    case GREC_RECT:
        if (fast_shorts(s, {&a.x1, &a.y1, &a.x2, &a.y2}))
            break;
        return replay_general(s, opcode);
    case GREC_LINETO:
    case GREC_RLINETO:
        if (fast_shorts(s, {&a.x2, &a.y2}))
            break;
        return replay_general(s, opcode);
    case GREC_MOVETO:
    case GREC_POINT:
    case GREC_RMOVETO:
        if (fast_shorts(s, {&a.x1, &a.y1}))
            break;
        return replay_general(s, opcode);
    case GREC_MARKER:
        if (fast_shorts(s, {&a.x1, &a.y1, &a.size}))
            break;
        return replay_general(s, opcode);
    default: return replay_general(s, opcode);
    }
    a.opcode = opcode;
    return grec_apply(opcode);
}

namespace {

int replay_general(grec_stream* s, int opcode)
{
    if (const int rc = read_general(s, opcode))
        return rc;
    return grec_apply(opcode);
}

int read_general(grec_stream* s, int opcode)
{
    grec_args_t& a = grec_args;
    a.opcode = opcode;
    switch (opcode) {
    case GREC_BEGIN:
        a.width = grec_readshort(s);
        a.height = grec_readshort(s);
        a.xsize = grec_readdouble(s);
        a.ysize = grec_readdouble(s);
        read_rgb(s);
        if (!s->error && !begin_ok(a))
            return GREC_RREAD;
        break;
    case GREC_LINE:
    case GREC_RECT:
        a.x1 = grec_readshort(s);
        a.y1 = grec_readshort(s);
        a.x2 = grec_readshort(s);
        a.y2 = grec_readshort(s);
        break;
    case GREC_LINETO:
    case GREC_RLINETO:
        a.x2 = grec_readshort(s);
        a.y2 = grec_readshort(s);
        break;
    case GREC_MOVETO:
    case GREC_POINT:
    case GREC_RMOVETO:
        a.x1 = grec_readshort(s);
        a.y1 = grec_readshort(s);
        break;
    case GREC_MARKER:
        a.x1 = grec_readshort(s);
        a.y1 = grec_readshort(s);
        a.size = grec_readshort(s);
        break;
    case GREC_SLEEP:
        a.milliseconds = grec_readint(s);
        if (!s->error && (a.milliseconds < 1 || a.milliseconds > SLEEP_MAX))
            return GREC_RREAD;
        break;
    case GREC_CTEXT:
        if (!read_text(s, a.text, GREC_TEXTMAX + 1, &a.textlength))
            return GREC_RREAD;
        break;
    case GREC_TEXT:
        a.x1 = grec_readshort(s);
        a.y1 = grec_readshort(s);
        if (!read_text(s, a.text, GREC_TEXTMAX + 1, &a.textlength))
            return GREC_RREAD;
        break;
    case GREC_PIE:
        a.x1 = grec_readshort(s);
        a.y1 = grec_readshort(s);
        a.size = grec_readshort(s);
        a.angle1 = grec_readdouble(s);
        a.angle2 = grec_readdouble(s);
        break;
    case GREC_POINTCLOUD:
        read_serset3(s);
        for (int& b : a.box)
            b = grec_readint(s);
        break;
    case GREC_SCATTER:
    case GREC_SCATTERLINE: read_serset3(s); break;
    case GREC_SCATTERVALUE:
        read_serset3(s);
        a.variable = grec_readshort(s);
        if (!read_text(s, a.format, FORMATMAX + 1, nullptr))
            return GREC_RREAD;
        break;
    case GREC_SCATTERLABEL:
        read_serset3(s);
        a.variable = grec_readshort(s);
        a.object = grec_readint0(s);
        break;
    case GREC_SCATTERWEIGHT:
        read_serset3(s);
        a.variable2 = grec_readshort(s);
        a.scale = grec_readdouble(s);
        break;
    case GREC_END:
    case GREC_UPDATE:
    case GREC_CPOINT:
    case GREC_POLYBEGIN:
    case GREC_POLYEND:
    case GREC_PATHBEGIN:
    case GREC_PATHEND:
    case -1: break;
    case GREC_ATTRIBUTE:
        if (!read_attribute(s))
            return GREC_RREAD;
        break;
    case GREC_HEADER:
        if (const int rc = read_header(s))
            return rc;
        break;
    default: return GREC_RNOTGPH;
    }
    if (s->error)
        return GREC_RREAD;
    return 0;
}

}  // namespace

int grec_readrec(grec_stream* s, int opcode) { return read_general(s, opcode); }

int grec_replay(grwin_graph* g, grec_stream* s, grec_devfn device, void* data, bool window)
{
    if (grec_rewindread(s))
        return GREC_RNOTHING;
    const grec_devslot slot(device, data);
    if (slot.slot() < 0)
        return GREC_RNOTHING;
    grec_devsetup(g);
    grec_devbegin();
    if (window)
        grec_devcolors(g);
    int rc;
    do
        rc = grec_replayrec(s, grec_readbyte(s));
    while (rc == 0);
    grec_devend();
    return rc;
}

// ---- Output settings from the preferences ------------------------------------------------

void grec_devsetup(grwin_graph* g)
{
    gdev_outset& o = g->outset;
    const grec_prefs_t& p = grec_prefs;
    int scheme;
    if (g->printing) {
        const gdi_printprefs& r = p.printer;
        scheme = r.scheme;
        o.xsize = r.xsize;
        o.ysize = r.ysize;
        o.usegphsize = r.usegphsize;
        o.resx = o.resy = 300;
        o.lmargin = r.lmargin;
        o.tmargin = r.tmargin;
        o.mag = r.mag;
        o.xmag = r.xmag;
        o.ymag = r.ymag;
        o.logo = r.prlogo;
        o.preview = r.preview;
        o.thick = 1;
        o.strokefont = r.zantofonts;
        lex_copyn(o.fontface, r.fontface, sizeof o.fontface);
    } else if (g->copying) {
        const grec_exportprefs& r = p.exportp;
        scheme = r.scheme;
        o.xsize = r.xsize;
        o.ysize = r.ysize;
        o.usegphsize = r.usegphsize;
        o.resx = r.resx;
        o.resy = r.resy;
        o.lmargin = o.tmargin = 0;
        o.mag = r.mag;
        o.xmag = r.xmag;
        o.ymag = r.ymag;
        o.logo = o.preview = 0;
        o.thick = 1;
        o.strokefont = r.zantofonts;
        lex_copyn(o.fontface, r.fontface, sizeof o.fontface);
    } else {
        const grwin_winprefs& r = p.window;
        scheme = r.scheme;
        o.xsize = r.xsize;
        o.ysize = r.ysize;
        o.usegphsize = r.usegphsize;
        o.resx = o.resy = 300;
        o.lmargin = o.tmargin = 0;
        o.mag = o.xmag = o.ymag = 100;
        o.logo = o.preview = 0;
        o.thick = r.displaythick;
        o.strokefont = r.zantofonts;
        lex_copyn(o.fontface, r.fontface, sizeof o.fontface);
    }
    // The records only ever hold 0-5 (loads and commands refuse others).
    if (scheme < 0 || scheme >= GREC_NSCHEMES)
        scheme = GREC_SCHEME_BLACKBG;
    o.scheme = scheme;
    const grec_scheme& sc = p.schemes[scheme];
    for (int i = 0; i < 10; ++i) {
        gdev_pen& pen = o.pens[i];
        pen.red = static_cast<unsigned char>(sc.pens[i].red);
        pen.green = static_cast<unsigned char>(sc.pens[i].green);
        pen.blue = static_cast<unsigned char>(sc.pens[i].blue);
        pen.width = o.thick ? sc.pens[i].thick : 1;
        pen.color = static_cast<gr_rgb>(pen.red) + 256u * pen.green + 65536u * pen.blue;
    }
    o.symmag_all = sc.symmag_all;
    for (int i = 0; i < GDEV_NSYMCLASSES; ++i)
        o.symmag[i] = static_cast<std::int32_t>(
            std::lround(static_cast<double>(sc.symmag_all) * static_cast<double>(sc.symmag[i]) / 100.0));
    o.usepens = sc.usepens;
    // The colour modes of printing and copying are system settings.
    o.colormode = g->printing ? settings.printcolor : g->copying ? settings.copycolor : 0;
}

// ---- Replay results as messages -------------------------------------------------------------

int grec_gpherror(int code, const char* name)
{
    if (code == 1)
        return 0;
    out_classguard guard(OUT_ERROR);
    auto named = [&](const char* dflt) { out_text(name ? name : dflt); };
    switch (code) {
    case GREC_RNOTGPH:
        named("graph");
        out_text(" not Zanto gph format\n");
        return 610;
    case GREC_ROLDFORMAT:
        out_qtx("{p}");
        named("file");
        out_qtx(" old gph format; type ");
        out_qtx("{cmd:graph using {it:oldfile}, saving({it:newfile})} ");
        out_qtx("to convert to modern format{p_end}\n");
        return 610;
    case GREC_RUPDATED:
        out_qtx("{p}");
        named("gph file");
        out_qtx(" is from an updated version of Zanto ");
        out_text("8");
        out_qtx("; type {zanto update all} to obtain the latest updates{p_end}\n");
        return 610;
    case GREC_RNEWER:
        out_qtx("{p}");
        named("gph file");
        out_qtx(" is from a newer release of Zanto{p_end}\n");
        return 610;
    case GREC_RASIS:
        out_qtx("{p}");
        named("gph file");
        out_qtx(" is an as-is file; use -graph use- to open it{p_end}\n");
        return 610;
    case GREC_RNOTASIS:
        out_qtx("{p}");
        named("gph file");
        out_qtx(" is not an as-is file; use -graph7 using- to open it{p_end}\n");
        return 610;
    default: out_text("error reading gph file\n"); return 692;
    }
}
