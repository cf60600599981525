// Old-graph files: `_asis save` and `_asis use` of as-is files, and `graph
// using`, which replays the files of early releases (version 1 with its own
// opcode table, versions 2-4 and 8 in the recorder's record layout) side by
// side on one new old-style page, each rescaled into a cell of the panel
// grid.
//
// A file may come from anywhere, so every read is checked: a file that ends
// before its end record stops at once as damaged ("error reading gph file",
// r(692)) instead of repeating its last record, a source extent of 0 or less
// is refused the same way before anything divides by it, and texts and
// counts are bounded by the recorder's record reader.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/render/gdi.h"
#include "zanto/render_cmd/gdi_cmd.h"
#include "zanto/graph7/graph7.h"
#include "zanto/render/grec.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

namespace {

constexpr int ASIS_BLOCK = 512;  // bytes copied per write by `_asis save`

// The first four bytes of a file: magic, version and byte order.  0 when
// read (the bytes in head), else the open's code or -1 for a short file.
int read_head(const char* name, unsigned char head[4])
{
    const int fd = fio_open(name, 0);
    if (fd < 0)
        return fd == -1 ? RC_BREAK : -fd;
    const long n = fio_read(fd, head, 4);
    fio_close(fd);
    return n < 4 ? -1 : 0;
}

bool magic_ok(const unsigned char head[4]) { return head[0] == GREC_HEADER && head[1] == GREC_HEADERMAGIC; }

// The file name of a `using` clause with the default extension, into fname_buf.
int with_gph(const char* name)
{
    lex_copyn(fname_buf, name, PATH_BUFSIZE);
    return fname_defext("gph");
}

}  // namespace

// ---- Reading a file -------------------------------------------------------------------

// The state of one file being read.
struct gr7_gphreader {
    std::unique_ptr<grec_stream> stream;
    std::string name;
    int version = 0;
    int byteorder = GREC_BYTEORDER;
    int srch = 0, srcw = 0;  // source extents (rows and columns, or height and width)
    int cur[2] = {};         // the current point, unscaled
    gr7_boxrec target;       // the cell the file is drawn into
    bool unchanged = false;  // `_asis use`: values as stored
    bool bad = false;        // a point or length met a source extent <= 0
    bool open(const char* path)
    {
        stream = std::make_unique<grec_stream>();
        std::memset(stream.get(), 0, sizeof(grec_stream));
        stream->namedfile = 1;
        stream->byteorder = GREC_BYTEORDER;
        if (grec_streamopen(stream.get(), path) != 0)
            return false;
        name = path;
        return true;
    }
    void close()
    {
        if (stream)
            grec_streamdelete(stream.get());
        stream.reset();
    }
    ~gr7_gphreader() { close(); }
};

static int gr7_rdbyte(gr7_gphreader& r) { return grec_readbyte(r.stream.get()); }
static int gr7_rdshort(gr7_gphreader& r) { return grec_readshort(r.stream.get()); }

static void gr7_rdpair(gr7_gphreader& r)
{
    r.cur[0] = gr7_rdshort(r);
    r.cur[1] = gr7_rdshort(r);
}

namespace {

int height_of(const gr7_boxrec& b) { return b.bottom - b.top; }
int width_of(const gr7_boxrec& b) { return b.right - b.left; }

bool extents_ok(gr7_gphreader& r)
{
    if (r.srch > 0 && r.srcw > 0)
        return true;
    r.bad = true;
    return false;
}

}  // namespace

// A file's points scaled into a tiny source page reach the ends of 32 bits;
// the sums that place them are formed wide and held there.
static int clamp32(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// A version-1 point (row, column) into the target cell, old-graph space.
static void gr7_rdpoint1(gr7_gphreader& r, int& row, int& col)
{
    gr7_rdpair(r);
    if (!extents_ok(r)) {
        row = col = 0;
        return;
    }
    row = clamp32(std::int64_t{gr7_muldiv(r.cur[0], height_of(r.target), r.srch)} + r.target.top);
    col = clamp32(std::int64_t{gr7_muldiv(r.cur[1], width_of(r.target), r.srcw)} + r.target.left);
}

// A point (x, y) of graph units of the source page onto the open page.
static void gr7_scalepoint(gr7_gphreader& r, int& x, int& y)
{
    if (r.unchanged)
        return;
    if (!extents_ok(r)) {
        x = y = 0;
        return;
    }
    const int W = grec_state.width, H = grec_state.height;
    const int w = width_of(r.target), h = height_of(r.target);
    x = gr7_muldiv(std::int64_t{gr7_muldiv(x, w, r.srcw)} + r.target.left, W, GR7_COLS);
    y = clamp32(std::int64_t{gr7_muldiv(std::int64_t{gr7_muldiv(y, h, r.srch)} - r.target.top - h, H, GR7_ROWS)} + H);
}

// A horizontal length (symbol and marker sizes, pie radii).
static int gr7_xlen(gr7_gphreader& r, int v)
{
    if (r.unchanged)
        return v;
    if (!extents_ok(r))
        return 0;
    return gr7_muldiv(gr7_muldiv(v, width_of(r.target), r.srcw), grec_state.width, GR7_COLS);
}

// A vertical length (text sizes, line widths).
static double gr7_ylen(gr7_gphreader& r, double v)
{
    if (r.unchanged)
        return v;
    if (!extents_ok(r))
        return 0;
    return v * height_of(r.target) / r.srch * grec_state.height / GR7_ROWS;
}

namespace {

// A version-1 length along a column or a row, into old-graph space.
int collen1(gr7_gphreader& r, int v) { return extents_ok(r) ? gr7_muldiv(v, width_of(r.target), r.srcw) : 0; }
int rowlen1(gr7_gphreader& r, int v) { return extents_ok(r) ? gr7_muldiv(v, height_of(r.target), r.srch) : 0; }

// One version-1 record; 0 to go on, 15 at the end, 1 for an unknown opcode.
int replay_v1(gr7_gphreader& r, int op)
{
    int r1, c1, r2, c2;
    if (op == 15)
        return 15;
    if (op >= 32 && op <= 47) {
        gr7_rdpoint1(r, r1, c1);
        if (!r.bad && !r.stream->error)
            grec_gphmark(r1, c1, op - 32);
        return 0;
    }
    if (op >= 80 && op <= 95) {
        gr7_rdpoint1(r, r1, c1);
        const int size = collen1(r, gr7_rdshort(r));
        if (!r.bad && !r.stream->error)
            grec_gphpoint(r1, c1, size, op - 80);
        return 0;
    }
    switch (op) {
    case 0:
        r.srch = gr7_rdshort(r);
        r.srcw = gr7_rdshort(r);
        extents_ok(r);
        return 0;
    case 48:
        gr7_rdpoint1(r, r1, c1);
        gr7_rdpoint1(r, r2, c2);
        gr7_rdbyte(r);
        if (!r.bad && !r.stream->error)
            grec_gphline(r1, c1, r2, c2);
        return 0;
    case 64: {
        gr7_rdpoint1(r, r1, c1);
        const int orient = gr7_rdbyte(r);
        int align = gr7_rdbyte(r);
        if (align == 255)
            align = -1;
        const int n = gr7_rdbyte(r);
        char text[256];
        grec_readtext(r.stream.get(), text, sizeof text, n < 0 ? 0 : n);
        if (!r.bad && !r.stream->error)
            grec_gphtext(text, r1, c1, orient, align);
        return 0;
    }
    case 65: {
        const int h = rowlen1(r, gr7_rdshort(r));
        const int w = collen1(r, gr7_rdshort(r));
        if (!r.bad && !r.stream->error)
            grec_gphfont(h, w);
        return 0;
    }
    case 96: {
        gr7_rdpoint1(r, r1, c1);
        gr7_rdpoint1(r, r2, c2);
        const int shade = gr7_rdbyte(r);
        if (!r.bad && !r.stream->error)
            grec_gphbox(r1, c1, r2, c2, shade);
        return 0;
    }
    case 104: {
        gr7_rdpoint1(r, r1, c1);
        const int radius = collen1(r, gr7_rdshort(r));
        const int a1 = gr7_rdshort(r), a2 = gr7_rdshort(r);
        const int shade = gr7_rdbyte(r);
        if (!r.bad && !r.stream->error)
            grec_gphpie(r1, c1, radius, a1, a2, shade);
        return 0;
    }
    case 112: {
        const int pen = gr7_rdbyte(r);
        if (!r.stream->error)
            grec_gphpen(pen);
        return 0;
    }
    case 113:
        gr7_rdpoint1(r, r1, c1);
        gr7_rdpoint1(r, r2, c2);
        if (!r.bad && !r.stream->error)
            grec_gphclearbox(r1, c1, r2, c2);
        return 0;
    default: return 1;
    }
}

// The attribute record in grec_args recorded again.  The pen is only kept
// by an unchanged replay and selects an old-graph pen by a rescaled one;
// the transform registers and the general scale of a rescaled file are
// left out (the page has its own).
void record_attribute(gr7_gphreader& r)
{
    const grec_args_t& a = grec_args;
    switch (a.subkind) {
    case GREC_A_SYMBOL: grec_symbol(a.symbol); break;
    case GREC_A_SYMBOLSIZE: grec_symbolsize(gr7_xlen(r, a.size)); break;
    case GREC_A_PEN:
        if (!r.unchanged)
            grec_gphpen(a.pen);
        break;
    case GREC_A_LINERGB: grec_linergb(a.red, a.green, a.blue); break;
    case GREC_A_PENCHANGE: grec_penchange(); break;
    case GREC_A_SHADERGB: grec_shadergb(a.red, a.green, a.blue); break;
    case GREC_A_SHADELEVEL: grec_shadelevel(a.filllevel); break;
    case GREC_A_SHADEPATTERN: grec_shadepattern(a.fillpattern); break;
    case GREC_A_SHADECHANGE: grec_shadechange(); break;
    case GREC_A_TEXTRGB: grec_textrgb(a.red, a.green, a.blue); break;
    case GREC_A_TEXTSIZE: grec_textsize(gr7_ylen(r, a.textsize)); break;
    case GREC_A_TEXTANGLE: grec_textangle(a.textangle); break;
    case GREC_A_TEXTHALIGN: grec_texthalign(a.alignment); break;
    case GREC_A_TEXTVALIGN: grec_textvalign(a.alignment); break;
    case GREC_A_TEXTCHANGE: grec_textchange(); break;
    case GREC_A_XALPHA:
        if (r.unchanged)
            grec_xalpha(a.xalpha);
        break;
    case GREC_A_XBETA:
        if (r.unchanged)
            grec_xbeta(a.xbeta);
        break;
    case GREC_A_YALPHA:
        if (r.unchanged)
            grec_yalpha(a.yalpha);
        break;
    case GREC_A_YBETA:
        if (r.unchanged)
            grec_ybeta(a.ybeta);
        break;
    case GREC_A_LINEDASH: grec_linedash(a.dash); break;
    case GREC_A_CONNECTTYPE: grec_connecttype(a.connecttype); break;
    case GREC_A_CONNECTMISSING: grec_connectmissing(a.connectmissing); break;
    case GREC_A_LINEWIDTH: grec_linewidth(gr7_ylen(r, a.linewidth)); break;
    case GREC_A_GBETA:
        if (r.unchanged)
            grec_gbeta(a.gbeta);
        break;
    case GREC_A_JITTER: grec_jitter(a.jitter); break;
    case GREC_A_JITTERSEED: grec_jitterseed(a.jitterseed); break;
    case GREC_A_XBOUNDS: grec_xbounds(a.bounds[0], a.bounds[1]); break;
    case GREC_A_YBOUNDS: grec_ybounds(a.bounds[0], a.bounds[1]); break;
    case GREC_A_XTRANSFORM: grec_xtransform(a.metric); break;
    case GREC_A_YTRANSFORM: grec_ytransform(a.metric); break;
    case GREC_A_TEXTFONT: grec_textfont(a.fontname); break;
    case GREC_A_NATURALLYWHITE: grec_naturallywhite(a.naturallywhite); break;
    case GREC_A_USEPENS: grec_usepens(a.usepens); break;
    default: break;
    }
}

// The record in grec_args recorded again through the record function of
// its opcode, its points and lengths rescaled unless unchanged.
void record_again(gr7_gphreader& r, int op)
{
    grec_args_t& a = grec_args;
    int x1 = a.x1, y1 = a.y1, x2 = a.x2, y2 = a.y2;
    switch (op) {
    case GREC_LINE:
    case GREC_RECT:
        gr7_scalepoint(r, x1, y1);
        gr7_scalepoint(r, x2, y2);
        if (op == GREC_LINE)
            grec_line(x1, y1, x2, y2);
        else
            grec_rect(x1, y1, x2, y2);
        break;
    case GREC_LINETO:
        gr7_scalepoint(r, x2, y2);
        grec_lineto(x2, y2);
        break;
    case GREC_RLINETO:
        gr7_scalepoint(r, x2, y2);
        grec_rlineto(x2, y2);
        break;
    case GREC_MOVETO:
        gr7_scalepoint(r, x1, y1);
        grec_moveto(x1, y1);
        break;
    case GREC_RMOVETO:
        gr7_scalepoint(r, x1, y1);
        grec_rmoveto(x1, y1);
        break;
    case GREC_POINT:
        gr7_scalepoint(r, x1, y1);
        grec_point(x1, y1);
        break;
    case GREC_SLEEP: grec_sleep(a.milliseconds); break;
    case GREC_UPDATE: grec_update(); break;
    case GREC_CPOINT: grec_cpoint(); break;
    case GREC_CTEXT: grec_ctext(a.text); break;
    case GREC_POLYBEGIN: grec_polybegin(); break;
    case GREC_POLYEND: grec_polyend(); break;
    case GREC_MARKER: {
        gr7_scalepoint(r, x1, y1);
        grec_marker(x1, y1, gr7_xlen(r, a.size));
        break;
    }
    case GREC_PATHBEGIN: grec_pathbegin(); break;
    case GREC_PATHEND: grec_pathend(); break;
    case GREC_POINTCLOUD: {
        int box[4] = {a.box[0], a.box[1], a.box[2], a.box[3]};
        gr7_scalepoint(r, box[0], box[1]);
        gr7_scalepoint(r, box[2], box[3]);
        grec_pointcloud(a.serset, a.xvar, a.yvar, box);
        break;
    }
    case GREC_SCATTER: grec_scatter(a.serset, a.xvar, a.yvar); break;
    case GREC_SCATTERLINE: grec_scatterline(a.serset, a.xvar, a.yvar); break;
    case GREC_SCATTERVALUE: grec_scattervalue(a.serset, a.xvar, a.yvar, a.variable, a.format); break;
    case GREC_SCATTERLABEL:
        grec_scatterlabel(a.serset, a.xvar, a.yvar, a.variable, static_cast<unsigned>(a.object));
        break;
    case GREC_SCATTERWEIGHT: grec_scatterweight(a.serset, a.xvar, a.yvar, a.variable2, a.scale); break;
    case GREC_ATTRIBUTE: record_attribute(r); break;
    case GREC_TEXT:
        gr7_scalepoint(r, x1, y1);
        grec_text(x1, y1, a.text);
        break;
    case GREC_PIE: {
        gr7_scalepoint(r, x1, y1);
        grec_pie(x1, y1, gr7_xlen(r, a.size), a.angle1, a.angle2);
        break;
    }
    default: break;
    }
}

// Records whose points or lengths are rescaled by the source extents.
bool scaled(int op)
{
    if (op == GREC_ATTRIBUTE) {
        const int k = grec_args.subkind;
        return k == GREC_A_SYMBOLSIZE || k == GREC_A_TEXTSIZE || k == GREC_A_LINEWIDTH;
    }
    return op == GREC_LINE || op == GREC_RECT || op == GREC_LINETO || op == GREC_RLINETO || op == GREC_MOVETO ||
           op == GREC_RMOVETO || op == GREC_POINT || op == GREC_MARKER || op == GREC_POINTCLOUD || op == GREC_TEXT ||
           op == GREC_PIE;
}

bool known_opcode(int op)
{
    return op == GREC_BEGIN || op == GREC_END || (op >= GREC_LINE && op <= GREC_MARKER) || op == GREC_HEADER ||
           (op >= GREC_PATHBEGIN && op <= GREC_SCATTERWEIGHT);
}

}  // namespace

int gr7_gphreplay(gr7_gphreader& r)
{
    grec_stream* s = r.stream.get();
    if (r.version < 1 || (r.version > 4 && r.version != GREC_VERSION_OLD && r.version != GREC_VERSION_GDI))
        return 1;
    if (r.version == 1 && r.unchanged)
        return 1;
    int slot = -1;  // the device slot of an unchanged replay's begin
    bool begun = false;
    int usepens = 0;
    int rc = 0;
    for (;;) {
        if ((rc = brk_poll()) != 0)
            break;
        const int op = grec_readbyte(s);
        if (s->error) {
            rc = GREC_RREAD;
            break;
        }
        if (r.version == 1) {
            const int v = replay_v1(r, op);
            if (s->error || r.bad) {
                rc = GREC_RREAD;
                break;
            }
            if (v == 15) {
                rc = 0;
                break;
            }
            if (v) {
                rc = 1;
                break;
            }
            continue;
        }
        if (op == GREC_HEADER) {  // a header inside the file: skipped
            for (int i = 0; i < 3; ++i)
                grec_readbyte(s);
            if (s->error) {
                rc = GREC_RREAD;
                break;
            }
            continue;
        }
        if (!known_opcode(op))
            continue;  // its opcode byte only
        // An unknown attribute sub-kind reads nothing after its byte.
        if (grec_readrec(s, op) != 0) {
            rc = GREC_RREAD;
            break;
        }
        grec_args.opcode = op;
        if (op == GREC_END) {
            if (r.unchanged && begun) {
                grec_end();
                grec_devend();
                if (slot >= 0)
                    grec_devrelease(slot);
                begun = false;
            }
            rc = 0;
            break;
        }
        if (op == GREC_BEGIN) {
            if (r.unchanged) {
                if (begun)
                    continue;
                slot = gdi_begin(grec_args.xsize, grec_args.ysize, grec_args.red, grec_args.green, grec_args.blue,
                                 usepens, 1);
                begun = true;
            } else {
                r.srcw = grec_args.width;
                r.srch = grec_args.height;
                if (!extents_ok(r)) {
                    rc = GREC_RREAD;
                    break;
                }
            }
            continue;
        }
        // An unchanged replay keeps the pen number in the mirrored state
        // alone: the colours that follow it in the file say what it drew.
        if (op == GREC_ATTRIBUTE && grec_args.subkind == GREC_A_PEN && r.unchanged) {
            grec_state.pen = grec_args.pen;
            continue;
        }
        if (op == GREC_ATTRIBUTE && grec_args.subkind == GREC_A_USEPENS && !begun) {
            usepens = grec_args.usepens;
            continue;
        }
        if (r.unchanged && !begun)
            continue;  // nothing drawn before the begin
        if (!r.unchanged && scaled(op) && !extents_ok(r)) {
            rc = GREC_RREAD;  // drawing before any begin record
            break;
        }
        record_again(r, op);
        if (r.bad) {
            rc = GREC_RREAD;
            break;
        }
    }
    if (begun) {  // a file cut short still ends the graph it began
        grec_end();
        grec_devend();
        if (slot >= 0)
            grec_devrelease(slot);
    }
    return rc;
}

// ---- _asis ----------------------------------------------------------------------------------

int gr7_asis_write(bool replace, const char* filename)
{
    grwin_graph* g = grwin_current;
    grec_stream* s = g ? &g->stream : nullptr;
    if (!s || !s->open) {
        err_print("no current graph");
        return 601;
    }
    if (grec_rewindread(s) != 0) {
        err_print("could not access current graph to save");
        return 601;
    }
    const int fd = fio_open(filename, FIO_WRITE | FIO_REGULAR | (replace ? FIO_REPLACE : 0));
    if (fd < 0)
        return fd == -1 ? RC_BREAK : -fd;
    unsigned char block[ASIS_BLOCK];
    int n = 0;
    bool ended = false;
    auto flush = [&]() {
        if (n == 0)
            return true;
        const bool ok = fio_write(fd, block, static_cast<std::size_t>(n)) == n;
        n = 0;
        return ok;
    };
    while (!ended) {
        const int b = grec_readbyte(s);
        if (b < 0) {
            block[n++] = GREC_END;  // one more end byte after the stream's last
            ended = true;
        } else {
            block[n++] = static_cast<unsigned char>(b);
        }
        if ((n == ASIS_BLOCK || ended) && !flush()) {
            fio_close(fd);
            fio_erase(filename);
            err_file(699, nullptr);
            return 699;
        }
    }
    if (fio_close(fd) != 0) {
        fio_erase(filename);
        err_file(699, nullptr);
        return 699;
    }
    err_file(697, filename);
    return 0;
}

int gr7_asis_save()
{
    if (int rc = prs_standard_plain(prs_required, prs_optional))
        return rc;
    const bool replace = prs_opt_find(false, 7, "replace") != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (int rc = with_gph(prs_cmd.using_name))
        return rc;
    const std::string name = fname_buf;
    return gr7_asis_write(replace, name.c_str());
}

int gr7_asis_use(const char* filename)
{
    if (int rc = with_gph(filename))
        return rc;
    const std::string name = fname_buf;
    unsigned char head[4];
    const int hr = read_head(name.c_str(), head);
    if (hr > 0)
        return hr;
    if (hr < 0 || !magic_ok(head))
        return err_file(610, name.c_str());
    const int v = head[2];
    int code = 0;
    if (v == GREC_VERSION_GDI)
        code = 0;
    else if ((v >= 1 && v <= 4) || v == GREC_VERSION_OLD)
        code = GREC_RNOTASIS;
    else if (v >= 9 && v <= 32)
        code = GREC_RUPDATED;
    else if (v >= 34 && v <= 64)
        code = GREC_RASIS;
    else if (v >= 65)
        code = GREC_RNEWER;
    else
        return err_file(610, name.c_str());
    if (code)
        return grec_gpherror(code, name.c_str());
    gr7_gphreader r;
    if (!r.open(name.c_str()))
        return err_file(603, name.c_str());
    for (int i = 0; i < 4; ++i)
        gr7_rdbyte(r);
    r.stream->byteorder = head[3];
    r.version = v;
    r.unchanged = true;
    const int rc = gr7_gphreplay(r);
    r.close();
    if (rc == GREC_RREAD)
        return grec_gpherror(rc, name.c_str());
    return rc;
}

int cmd__asis(int)
{
    char word[40];
    lex_copyn(word, tok_next(tok_delims_std), sizeof word);
    if (!std::strcmp(word, "use") || !std::strcmp(word, "using")) {
        tok_push("using");
        if (int rc = prs_standard_plain(prs_required, prs_notallowed))
            return rc;
        return gr7_asis_use(prs_cmd.using_name);
    }
    if (!std::strcmp(word, "save")) {
        tok_push("using");
        return gr7_asis_save();
    }
    return err_notallowed(word);
}

// ---- graph using -----------------------------------------------------------------------------

int gr7_gphnext(gr7_gphreader& r)
{
    r.close();
    const char* peek = tok_peek_nonblank();
    if (!*peek || *peek == ',')
        return -1;
    char spec[PATH_BUFSIZE];
    if (int rc = tok_filespec(spec))
        return err_msg(rc);
    if (int rc = with_gph(spec))
        return rc;
    const std::string name = fname_buf;
    unsigned char head[4];
    const int hr = read_head(name.c_str(), head);
    if (hr > 0)
        return hr;
    if (hr < 0 || !magic_ok(head))
        return err_file(610, name.c_str());
    const int v = head[2];
    if ((v >= 1 && v <= 4) || v == GREC_VERSION_OLD) {
        if (!r.open(name.c_str()))
            return err_file(603, name.c_str());
        for (int i = 0; i < 4; ++i)
            gr7_rdbyte(r);
        r.version = v;
        r.byteorder = head[3];
        r.stream->byteorder = head[3];
        r.srch = r.srcw = 0;
        r.bad = false;
        return 0;
    }
    if ((v >= 9 && v <= 32) || (v >= 34 && v <= 64))
        return grec_gpherror(GREC_RUPDATED, name.c_str());
    if (v == GREC_VERSION_GDI)
        return grec_gpherror(GREC_RASIS, name.c_str());
    if (v >= 65)
        return grec_gpherror(GREC_RNEWER, name.c_str());
    return err_file(610, name.c_str());
}

int gr7_graphusing()
{
    tok_pos start;
    tok_getpos(start);
    int nfiles = 0;
    {
        gr7_gphreader r;
        for (;;) {
            const int rc = gr7_gphnext(r);
            if (rc < 0)
                break;
            if (rc)
                return rc;
            ++nfiles;
        }
    }
    if (nfiles == 0)
        return err_required("using");  // "using required"
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    double xsize = 6, ysize = 4;
    if (int rc = gr7_sizeopts(xsize, ysize))
        return rc;
    gr7_titles titles;
    gr7_titleopts(titles);
    const int margin = prs_opt_int("margin", 1, 0);
    if (int rc = prs_check_irange("margin", margin, 0, 50))
        return rc;
    gr7_savingfile file;
    if (!gph_state.open)
        if (int rc = gr7_opensaving(file))
            return rc;
    if (int rc = prs_opt_check())
        return rc;

    gr7_boxrec gbox, note;
    gr7_pagebox(gbox, &note);
    gr7_margins m;
    gr7_layoutreset(m);
    for (int i = 0; i < 8; ++i)
        if (!titles.text[i].empty())
            m.used[i / 2][i % 2] = 1;
    gr7_layout(gbox, m);
    bool wasopen = false;
    grec_gphopen(wasopen, xsize, ysize, 0);
    gr7_drawtitles(titles, m);

    tok_setpos(start);
    int rc = 0;
    gr7_gphreader r;
    for (int i = 1; i <= nfiles && rc == 0; ++i) {
        const int nr = gr7_gphnext(r);
        if (nr != 0) {
            rc = nr < 0 ? GREC_RREAD : nr;
            break;
        }
        gr7_boxrec cell;
        gr7_panelbox(i, nfiles, false, m.plot, cell, nullptr);
        const int dh = gr7_muldiv(cell.bottom - cell.top, margin, 200);
        const int dw = gr7_muldiv(cell.right - cell.left, margin, 200);
        cell.top += dh;
        cell.bottom -= dh;
        cell.left += dw;
        cell.right -= dw;
        r.target = cell;
        r.unchanged = false;
        rc = gr7_gphreplay(r);
        const std::string name = r.name;
        r.close();
        if (rc == GREC_RREAD)
            rc = grec_gpherror(rc, name.c_str());
    }
    grec_gphclose(wasopen);
    return file.finish(rc);
}
