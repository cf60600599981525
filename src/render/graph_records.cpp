// The graph recorder's records: every drawing primitive and attribute change
// is one opcode byte and its fixed arguments.  A record function stores the
// arguments in grec_args, appends the record to the current graph's stream
// and to an as-is .gph file being written (unless storing is off), and
// applies it: grec_state follows the record, then every registered device is
// called.  Attributes that do not change record nothing (unless forced), so a
// program may set the same colour again at no cost.
#include <cstdint>
#include <cstring>

#include "zanto/core/fileio.h"
#include "zanto/render/grec.h"
#include "zanto/render/grwin.h"
#include "zanto/core/lex.h"
#include "zanto/core/mem.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/settings.h"

// Turns drawing calls into records and sends each along one path: bytes out, values into
// grec_args, then grec_apply, which updates grec_state and calls the devices. The out_ helpers
// write the bytes, and the arg_ helpers also return each value as a reader of the record would get
// it, so live drawing and replay see the same numbers. Attribute functions compare with grec_state
// first and return 0 when nothing changes. A graph runs from grec_begin, which opens the file
// writer and restarts the stream, to grec_end, which closes the writer. These four globals are
// shared by all of it, without locking.
grec_args_t grec_args;
// What the records so far have set. The attribute functions trust it when they skip a record, so
// changing it elsewhere can suppress a record that is needed.
grec_state_t grec_state;
// Holds the switches store, devices and force, the device table, and the file writer with its
// first error in outrc.
grec_recorder_t grec_rec;
grec_hooks_t grec_hooks;

namespace {

// ---- Writing the bytes of a record ---------------------------------------------------

grec_stream* target_stream() { return grwin_current ? &grwin_current->stream : nullptr; }

// With storing off the bytes are dropped, yet callers still fill grec_args and call grec_apply, so
// the drawing reaches the devices without being recorded. The other out_ functions keep the same
// rule.
void out_byte(int b)
{
    if (!grec_rec.store)
        return;
    if (grec_rec.outfile)
        grec_outbyte(grec_rec.outfile, b);
    if (grec_stream* s = target_stream())
        grec_putbyte(s, b);
}

// The writer gets multi-byte values least significant byte first, the order
// the header names.
void out_le(std::uint64_t v, int n)
{
    // Room for the widest value, a double, so n must not exceed 8.
    unsigned char bytes[8];
    // Each step takes the next higher eight bits: 0x1234 with n = 2 gives 0x34 and then 0x12,
    // whatever the byte order of the machine.
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    grec_outbytes(grec_rec.outfile, bytes, n);
}

void out_short(int v)
{
    if (!grec_rec.store)
        return;
    // The cast to an unsigned type makes the shift well defined for negative values: -2 becomes
    // 0xFFFE and is written as 0xFE, 0xFF.
    if (grec_rec.outfile)
        out_le(static_cast<std::uint16_t>(v), 2);
    if (grec_stream* s = target_stream())
        grec_putshort(s, v);
}

void out_int(std::int32_t v)
{
    if (!grec_rec.store)
        return;
    if (grec_rec.outfile)
        out_le(static_cast<std::uint32_t>(v), 4);
    if (grec_stream* s = target_stream())
        grec_putint(s, v);
}

void out_double(double x)
{
    if (!grec_rec.store)
        return;
    if (grec_rec.outfile) {
        std::uint64_t bits;
        // Copies the bit pattern, as a cast would convert the number and a pointer cast would
        // break the aliasing rules.
        std::memcpy(&bits, &x, sizeof bits);
        out_le(bits, 8);
    }
    if (grec_stream* s = target_stream())
        grec_putdouble(s, x);
}

// ---- Arguments: stored in grec_args as the stream holds them, then written ----------------

void record_begin(int opcode)
{
    // Set even when storing is off, since devices may look at grec_args during the apply.
    grec_args.opcode = opcode;
    out_byte(opcode);
}

// Returns what one byte can hold, so 300 is both written and kept as 300 - 256 = 44.
unsigned char arg_byte(int v)
{
    out_byte(v);
    return static_cast<unsigned char>(v);
}

// Returns the value cut to 16 bits with its sign: 40000 becomes 40000 - 65536 = -25536, the same
// number a replay of the record yields.
int arg_short(int v)
{
    out_short(v);
    return static_cast<std::int16_t>(v);
}

double arg_double(double x)
{
    out_double(x);
    return x;
}

// A text: the short length (characters + 1), the characters and their zero.
// The text is cut to what dst holds.
int arg_text(char* dst, std::size_t cap, const char* text)
{
    // A null text is recorded as an empty one: length 1 and a single zero byte.
    if (!text)
        text = "";
    std::size_t n = std::strlen(text);
    // cap counts the closing zero, so it must be at least 1; with 0 the unsigned subtraction would
    // wrap round.
    if (n > cap - 1)
        n = cap - 1;
    std::memcpy(dst, text, n);
    dst[n] = '\0';
    // For "AB" the short is 3, followed by 'A', 'B' and the zero, while the function returns 2.
    // The loop below runs to n inclusive in order to write that zero.
    out_short(static_cast<int>(n) + 1);
    for (std::size_t i = 0; i <= n; ++i)
        out_byte(static_cast<unsigned char>(dst[i]));
    return static_cast<int>(n);
}

void arg_rgb(int red, int green, int blue)
{
    grec_args.red = arg_byte(red);
    grec_args.green = arg_byte(green);
    grec_args.blue = arg_byte(blue);
}

// ---- Attribute records ------------------------------------------------------------------

void attr_begin(int subkind)
{
    // The opcode and sub-kind come before the value, because a reader needs the sub-kind to know
    // how many bytes follow.
    record_begin(GREC_ATTRIBUTE);
    grec_args.subkind = arg_byte(subkind);
}

// Whether an attribute must be recorded: forced, or different from the state.
bool changes(bool same) { return grec_rec.force || !same; }

bool same_rgb(const int state[3], int red, int green, int blue)
{
    // The arguments are narrowed as arg_byte will narrow them, so 256 matches a stored 0 and
    // causes no needless record.
    return state[0] == static_cast<unsigned char>(red) && state[1] == static_cast<unsigned char>(green) &&
           state[2] == static_cast<unsigned char>(blue);
}

// field names the member of grec_args that belongs to the sub-kind; apply_attribute must read that
// same member, or the value never reaches the state.
int attr_byte(int subkind, unsigned char grec_args_t::*field, int v)
{
    attr_begin(subkind);
    grec_args.*field = arg_byte(v);
    return grec_apply(GREC_ATTRIBUTE);
}

int attr_double(int subkind, double grec_args_t::*field, double v)
{
    attr_begin(subkind);
    grec_args.*field = arg_double(v);
    return grec_apply(GREC_ATTRIBUTE);
}

int attr_rgb(int subkind, int red, int green, int blue)
{
    attr_begin(subkind);
    arg_rgb(red, green, blue);
    return grec_apply(GREC_ATTRIBUTE);
}

int attr_none(int subkind)
{
    attr_begin(subkind);
    return grec_apply(GREC_ATTRIBUTE);
}

// Relies on arg_rgb having filled the three colour members for the record being applied.
void copy_rgb(int dst[3])
{
    dst[0] = grec_args.red;
    dst[1] = grec_args.green;
    dst[2] = grec_args.blue;
}

// The state effect of an attribute record (grec_args holds its value).
// Out of line, so that applying a drawing record stays small.
[[gnu::noinline]] void apply_attribute()
{
    // Every change to a pen, colour, dash or width marks its group dirty, and the matching change
    // record clears the mark. Several attributes can thus be set in a row and announced once:
    // grec_pen and grec_linewidth leave linedirty at 1, and one grec_penchange records the change
    // and resets it to 0.
    grec_state_t& st = grec_state;
    const grec_args_t& a = grec_args;
    switch (a.subkind) {
    case GREC_A_SYMBOL: st.symbol = a.symbol; break;
    case GREC_A_SYMBOLSIZE: st.symbolsize = a.size; break;
    case GREC_A_PEN:
        st.pen = a.pen;
        st.linedirty = 1;
        break;
    case GREC_A_LINERGB:
        copy_rgb(st.linecolor);
        st.linedirty = 1;
        break;
    case GREC_A_PENCHANGE: st.linedirty = 0; break;
    case GREC_A_SHADERGB:
        copy_rgb(st.fillcolor);
        st.filldirty = 1;
        break;
    case GREC_A_SHADELEVEL:
        st.filllevel = a.filllevel;
        st.filldirty = 1;
        break;
    case GREC_A_SHADEPATTERN:
        st.fillpattern = a.fillpattern;
        st.filldirty = 1;
        break;
    case GREC_A_SHADECHANGE: st.filldirty = 0; break;
    case GREC_A_TEXTRGB:
        copy_rgb(st.textcolor);
        st.textdirty = 1;
        break;
    case GREC_A_TEXTSIZE:
        st.textsize = a.textsize;
        st.textdirty = 1;
        break;
    case GREC_A_TEXTANGLE:
        st.textangle = a.textangle;
        st.textdirty = 1;
        break;
    case GREC_A_TEXTHALIGN:
        st.halign = a.alignment;
        st.textdirty = 1;
        break;
    case GREC_A_TEXTVALIGN:
        st.valign = a.alignment;
        st.textdirty = 1;
        break;
    case GREC_A_TEXTCHANGE: st.textdirty = 0; break;
    case GREC_A_XALPHA: st.xalpha = a.xalpha; break;
    case GREC_A_XBETA: st.xbeta = a.xbeta; break;
    case GREC_A_YALPHA: st.yalpha = a.yalpha; break;
    case GREC_A_YBETA: st.ybeta = a.ybeta; break;
    case GREC_A_LINEDASH:
        // Copies the whole array, so the cleared tail left by grec_linedash replaces any longer
        // pattern from before.
        std::memcpy(st.dash, a.dash, sizeof st.dash);
        st.linedirty = 1;
        break;
    case GREC_A_CONNECTTYPE: st.connecttype = a.connecttype; break;
    case GREC_A_CONNECTMISSING: st.connectmissing = a.connectmissing; break;
    case GREC_A_LINEWIDTH:
        st.linewidth = a.linewidth;
        st.linedirty = 1;
        break;
    case GREC_A_GBETA: st.gbeta = a.gbeta; break;
    case GREC_A_JITTER: st.jitter = a.jitter; break;
    case GREC_A_JITTERSEED: st.jitterseed = a.jitterseed; break;
    case GREC_A_XBOUNDS:
        st.xbounds[0] = a.bounds[0];
        st.xbounds[1] = a.bounds[1];
        break;
    case GREC_A_YBOUNDS:
        st.ybounds[0] = a.bounds[0];
        st.ybounds[1] = a.bounds[1];
        break;
    case GREC_A_XTRANSFORM: st.xmetric = a.metric; break;
    case GREC_A_YTRANSFORM: st.ymetric = a.metric; break;
    case GREC_A_TEXTFONT:
        lex_copyn(st.fontname, a.fontname, sizeof st.fontname);
        st.textdirty = 1;
        break;
    case GREC_A_NATURALLYWHITE: st.naturallywhite = a.naturallywhite; break;
    case GREC_A_USEPENS: st.usepens = a.usepens; break;
    default: break;  // an unknown sub-kind of a replayed file changes nothing
    }
}

// Naturally white of a live drawing: the current scheme's
// system.naturally_white, "1..." yes (1), "0..." no (2), else unknown (0).
int scheme_naturallywhite()
{
    // The lookup is an optional hook, so its absence and an empty scheme name both give the answer
    // for unknown.
    if (!grec_hooks.cls_strbyname || settings.curscm.empty())
        return 0;
    const std::string ref = settings.curscm + ".system.naturally_white";
    const char* v = grec_hooks.cls_strbyname(ref.c_str());
    if (!v)
        return 0;
    return v[0] == '1' ? 1 : v[0] == '0' ? 2 : 0;
}

}  // namespace

// ---- Primitives ---------------------------------------------------------------------------

namespace {

// The records of the drawing loops (points, lines, markers) are written in
// one piece when they fit the stream's buffer: the bytes are those of the
// value-by-value path, which takes over at a spill point, with an as-is file
// being written, or with storing off.
template <int N>
bool shorts_record(int opcode, const int (&v)[N])
{
    // Every refusal comes before the first byte is written. The caller then writes the complete
    // record by the slow path, so a partial one left here would corrupt the stream.
    grec_stream* s = target_stream();
    if (!grec_rec.store || grec_rec.outfile || !s)
        return false;
    // One opcode byte and two per value: four coordinates need 1 + 2 * 4 = 9 bytes. A null result
    // means that they do not fit in one piece.
    unsigned char* p = grec_reserve(s, 1 + 2 * N);
    if (!p)
        return false;
    *p++ = static_cast<unsigned char>(opcode);
    // Low byte first, then the next eight bits; the casts drop the rest, so the bytes agree with
    // those of out_short.
    for (int i = 0; i < N; ++i) {
        *p++ = static_cast<unsigned char>(v[i]);
        *p++ = static_cast<unsigned char>(v[i] >> 8);
    }
    return true;
}

// The same narrowing as arg_short but without writing, for values that shorts_record has already
// written.
int short16(int v) { return static_cast<std::int16_t>(v); }

int two_points(int opcode, int x1, int y1, int x2, int y2)
{
    // Set here because the fast path does not go through record_begin.
    grec_args.opcode = opcode;
    if (shorts_record(opcode, {x1, y1, x2, y2})) {
        grec_args.x1 = short16(x1);
        grec_args.y1 = short16(y1);
        grec_args.x2 = short16(x2);
        grec_args.y2 = short16(y2);
    } else {
        record_begin(opcode);
        grec_args.x1 = arg_short(x1);
        grec_args.y1 = arg_short(y1);
        grec_args.x2 = arg_short(x2);
        grec_args.y2 = arg_short(y2);
    }
    return grec_apply(opcode);
}

// Fills x1 and y1 and leaves x2 and y2 as an earlier record set them, so a device must go by the
// opcode to know which members are current.
int first_point(int opcode, int x1, int y1)
{
    grec_args.opcode = opcode;
    if (shorts_record(opcode, {x1, y1})) {
        grec_args.x1 = short16(x1);
        grec_args.y1 = short16(y1);
    } else {
        record_begin(opcode);
        grec_args.x1 = arg_short(x1);
        grec_args.y1 = arg_short(y1);
    }
    return grec_apply(opcode);
}

// The counterpart of first_point for records whose point goes into x2 and y2. For a relative line
// these hold the offsets as given; no absolute position is worked out here.
int second_point(int opcode, int x2, int y2)
{
    grec_args.opcode = opcode;
    if (shorts_record(opcode, {x2, y2})) {
        grec_args.x2 = short16(x2);
        grec_args.y2 = short16(y2);
    } else {
        record_begin(opcode);
        grec_args.x2 = arg_short(x2);
        grec_args.y2 = arg_short(y2);
    }
    return grec_apply(opcode);
}

int no_args(int opcode)
{
    record_begin(opcode);
    return grec_apply(opcode);
}

}  // namespace

int grec_line(int x1, int y1, int x2, int y2) { return two_points(GREC_LINE, x1, y1, x2, y2); }
int grec_rect(int x1, int y1, int x2, int y2) { return two_points(GREC_RECT, x1, y1, x2, y2); }
int grec_lineto(int x2, int y2) { return second_point(GREC_LINETO, x2, y2); }
int grec_rlineto(int dx, int dy) { return second_point(GREC_RLINETO, dx, dy); }
int grec_moveto(int x1, int y1) { return first_point(GREC_MOVETO, x1, y1); }
int grec_rmoveto(int dx, int dy) { return first_point(GREC_RMOVETO, dx, dy); }
int grec_point(int x1, int y1) { return first_point(GREC_POINT, x1, y1); }
int grec_cpoint() { return no_args(GREC_CPOINT); }
int grec_update() { return no_args(GREC_UPDATE); }
int grec_pathbegin() { return no_args(GREC_PATHBEGIN); }
int grec_pathend() { return no_args(GREC_PATHEND); }

int grec_marker(int x1, int y1, int size)
{
    record_begin(GREC_MARKER);
    grec_args.x1 = arg_short(x1);
    grec_args.y1 = arg_short(y1);
    // The member size is shared: it carries the marker size here, the radius in grec_pie and the
    // symbol size in grec_symbolsize.
    grec_args.size = arg_short(size);
    return grec_apply(GREC_MARKER);
}

int grec_sleep(int milliseconds)
{
    record_begin(GREC_SLEEP);
    // Written as 32 bits, so a pause above 32767 milliseconds keeps its length, which a short
    // would not allow.
    out_int(milliseconds);
    grec_args.milliseconds = milliseconds;
    return grec_apply(GREC_SLEEP);
}

int grec_text(int x1, int y1, const char* text)
{
    record_begin(GREC_TEXT);
    grec_args.x1 = arg_short(x1);
    grec_args.y1 = arg_short(y1);
    // The capacity is that of the text member, so a longer text is cut in the record and for the
    // devices alike.
    grec_args.textlength = arg_text(grec_args.text, sizeof grec_args.text, text);
    return grec_apply(GREC_TEXT);
}

int grec_ctext(const char* text)
{
    record_begin(GREC_CTEXT);
    grec_args.textlength = arg_text(grec_args.text, sizeof grec_args.text, text);
    return grec_apply(GREC_CTEXT);
}

int grec_pie(int x1, int y1, int radius, double angle1, double angle2)
{
    record_begin(GREC_PIE);
    grec_args.x1 = arg_short(x1);
    grec_args.y1 = arg_short(y1);
    // The radius and the centre are shorts and the angles doubles, so in a .gph file the record
    // takes 1 + 3 * 2 + 2 * 8 = 23 bytes.
    grec_args.size = arg_short(radius);
    grec_args.angle1 = arg_double(angle1);
    grec_args.angle2 = arg_double(angle2);
    return grec_apply(GREC_PIE);
}

int grec_pointcloud(int serset, int first, int second, const int box[4])
{
    record_begin(GREC_POINTCLOUD);
    grec_args.serset = arg_short(serset);
    grec_args.xvar = arg_short(first);
    grec_args.yvar = arg_short(second);
    for (int i = 0; i < 4; ++i) {
        // The box corners are full 32-bit integers and are not narrowed, unlike the series and
        // variable numbers before them.
        out_int(box[i]);
        grec_args.box[i] = box[i];
    }
    return grec_apply(GREC_POINTCLOUD);
}

int grec_polybegin()
{
    // Polygons do not nest: a second begin records nothing and returns 0. grec_polyend likewise
    // ignores an end without a begin, so the recorded pairs stay matched.
    if (grec_args.inpolygon)
        return 0;
    grec_args.inpolygon = 1;
    return no_args(GREC_POLYBEGIN);
}

int grec_polyend()
{
    if (!grec_args.inpolygon)
        return 0;
    grec_args.inpolygon = 0;
    return no_args(GREC_POLYEND);
}

int grec_begin(double xsize, double ysize, int width, int height, int red, int green, int blue, int usepens, int mode)
{
    // The writer has to exist before the first byte of the header, as out_byte skips a file that
    // is not open.
    if (grec_rec.gphfd >= 0) {
        if (grec_rec.outfile)  // a graph begun again before its end
            grec_outdone();
        grec_rec.outfile = grec_outopen(grec_rec.gphfd);
    }
    // The stream is restarted for the new graph before anything is recorded into it, so the header
    // comes first.
    if (grec_stream* s = target_stream()) {
        s->namedfile = 0;
        grec_streamcreate(s);
        grec_writebegin(s);
    }
    // Shrinks one side so that the pixels keep the proportions of the graph. For 6 by 4 in 800 by
    // 600 the height becomes 600 * 4 / 6 = 400; for 4 by 6 the width becomes 800 * 4 / 6 = 533,
    // the fraction dropped.
    if (xsize > ysize)
        height = static_cast<int>(height * ysize / xsize);
    else
        width = static_cast<int>(width * xsize / ysize);

    record_begin(GREC_HEADER);
    grec_args.header[0] = arg_byte(GREC_HEADERMAGIC);
    grec_args.header[1] = arg_byte(mode ? GREC_VERSION_GDI : GREC_VERSION_OLD);
    grec_args.header[2] = arg_byte(GREC_BYTEORDER);
    grec_apply(GREC_HEADER);

    // Both attributes precede every begin record, changed or not.
    attr_byte(GREC_A_NATURALLYWHITE, &grec_args_t::naturallywhite, mode == 2 ? scheme_naturallywhite() : 0);
    // attr_byte is called directly, which bypasses the comparison in grec_usepens. Both values
    // outlast the begin record that follows, because grec_statereset does not touch them.
    attr_byte(GREC_A_USEPENS, &grec_args_t::usepens, usepens);

    // Cleared in case the previous graph stopped inside a polygon; otherwise the first
    // grec_polybegin of this one would be ignored.
    grec_args.inpolygon = 0;
    record_begin(GREC_BEGIN);
    grec_args.width = arg_short(width);
    grec_args.height = arg_short(height);
    grec_args.xsize = arg_double(xsize);
    grec_args.ysize = arg_double(ysize);
    arg_rgb(red, green, blue);
    return grec_apply(GREC_BEGIN);
}

int grec_end()
{
    // The end byte must be written before the writer is closed below, or the file would lack it.
    // The devices are called last, when outrc already holds the result of the file.
    record_begin(GREC_END);
    if (grec_rec.outfile)
        grec_outdone();
    return grec_apply(GREC_END);
}

// ---- Attributes -----------------------------------------------------------------------------

int grec_symbol(int code)
{
    // The code is narrowed before comparing because the state holds the narrowed value; 321 would
    // otherwise differ from the stored 65 each time and be recorded again.
    if (!changes(grec_state.symbol == static_cast<unsigned char>(code)))
        return 0;
    return attr_byte(GREC_A_SYMBOL, &grec_args_t::symbol, code);
}

int grec_symbolsize(int size)
{
    // Compared as 16 bits, the width in which the record keeps it. grec_textangle does the same.
    if (!changes(grec_state.symbolsize == static_cast<std::int16_t>(size)))
        return 0;
    attr_begin(GREC_A_SYMBOLSIZE);
    grec_args.size = arg_short(size);
    return grec_apply(GREC_ATTRIBUTE);
}

int grec_pen(int pen)
{
    if (!changes(grec_state.pen == static_cast<unsigned char>(pen)))
        return 0;
    return attr_byte(GREC_A_PEN, &grec_args_t::pen, pen);
}

int grec_linergb(int red, int green, int blue)
{
    if (!changes(same_rgb(grec_state.linecolor, red, green, blue)))
        return 0;
    return attr_rgb(GREC_A_LINERGB, red, green, blue);
}

// Depends on the dirty mark alone, so forcing does not add a record here. Call it after the line
// attributes are set and before drawing with them.
int grec_penchange() { return grec_state.linedirty ? attr_none(GREC_A_PENCHANGE) : 0; }

int grec_shadergb(int red, int green, int blue)
{
    if (!changes(same_rgb(grec_state.fillcolor, red, green, blue)))
        return 0;
    return attr_rgb(GREC_A_SHADERGB, red, green, blue);
}

int grec_shadelevel(double level)
{
    // Doubles are compared exactly, since they are recorded without rounding. A NaN differs from
    // itself and is therefore recorded on each call.
    if (!changes(grec_state.filllevel == level))
        return 0;
    return attr_double(GREC_A_SHADELEVEL, &grec_args_t::filllevel, level);
}

int grec_shadepattern(int pattern)
{
    if (!changes(grec_state.fillpattern == static_cast<unsigned char>(pattern)))
        return 0;
    return attr_byte(GREC_A_SHADEPATTERN, &grec_args_t::fillpattern, pattern);
}

// Works on filldirty as grec_penchange does on linedirty; the first call after a reset records,
// because the reset sets the mark.
int grec_shadechange() { return grec_state.filldirty ? attr_none(GREC_A_SHADECHANGE) : 0; }

int grec_textrgb(int red, int green, int blue)
{
    if (!changes(same_rgb(grec_state.textcolor, red, green, blue)))
        return 0;
    return attr_rgb(GREC_A_TEXTRGB, red, green, blue);
}

int grec_textsize(double size)
{
    if (!changes(grec_state.textsize == size))
        return 0;
    return attr_double(GREC_A_TEXTSIZE, &grec_args_t::textsize, size);
}

int grec_textangle(int tenths)
{
    if (!changes(grec_state.textangle == static_cast<std::int16_t>(tenths)))
        return 0;
    attr_begin(GREC_A_TEXTANGLE);
    grec_args.textangle = arg_short(tenths);
    return grec_apply(GREC_ATTRIBUTE);
}

int grec_texthalign(int align)
{
    if (!changes(grec_state.halign == static_cast<unsigned char>(align)))
        return 0;
    // Both alignments travel in the same member, and the sub-kind tells apply_attribute whether
    // halign or valign receives it.
    return attr_byte(GREC_A_TEXTHALIGN, &grec_args_t::alignment, align);
}

int grec_textvalign(int align)
{
    if (!changes(grec_state.valign == static_cast<unsigned char>(align)))
        return 0;
    return attr_byte(GREC_A_TEXTVALIGN, &grec_args_t::alignment, align);
}

// Colour, size, angle, alignment and font all set textdirty, so one record announces them
// together.
int grec_textchange() { return grec_state.textdirty ? attr_none(GREC_A_TEXTCHANGE) : 0; }

int grec_xalpha(double v)
{
    return changes(grec_state.xalpha == v) ? attr_double(GREC_A_XALPHA, &grec_args_t::xalpha, v) : 0;
}

int grec_xbeta(double v)
{
    return changes(grec_state.xbeta == v) ? attr_double(GREC_A_XBETA, &grec_args_t::xbeta, v) : 0;
}

int grec_yalpha(double v)
{
    return changes(grec_state.yalpha == v) ? attr_double(GREC_A_YALPHA, &grec_args_t::yalpha, v) : 0;
}

int grec_ybeta(double v)
{
    return changes(grec_state.ybeta == v) ? attr_double(GREC_A_YBETA, &grec_args_t::ybeta, v) : 0;
}

int grec_linedash(const int dash[GREC_DASHLEN])
{
    // Recorded every time.  n is kept within the record (n + 1 values follow
    // it), and the unused tail is cleared so that a replay, which reads only
    // those values, leaves the same record behind.
    int n = dash[0];
    if (n < 0)
        n = 0;
    if (n > GREC_DASHMAX)
        n = GREC_DASHMAX;
    attr_begin(GREC_A_LINEDASH);
    grec_args.dash[0] = arg_short(n);
    // Clears the recorder's own array before the copy, so dash must not point to grec_args.dash.
    for (int i = 1; i < GREC_DASHLEN; ++i)
        grec_args.dash[i] = 0;
    // For n = 2 this writes the three values dash[1] to dash[3]; even n = 0 writes one, dash[1].
    for (int i = 1; i <= n + 1; ++i) {
        out_int(dash[i]);
        grec_args.dash[i] = dash[i];
    }
    return grec_apply(GREC_ATTRIBUTE);
}

int grec_connecttype(int type)
{
    if (!changes(grec_state.connecttype == static_cast<unsigned char>(type)))
        return 0;
    return attr_byte(GREC_A_CONNECTTYPE, &grec_args_t::connecttype, type);
}

int grec_connectmissing(int yes)
{
    if (!changes(grec_state.connectmissing == static_cast<unsigned char>(yes)))
        return 0;
    return attr_byte(GREC_A_CONNECTMISSING, &grec_args_t::connectmissing, yes);
}

int grec_linewidth(double width)
{
    if (!changes(grec_state.linewidth == width))
        return 0;
    return attr_double(GREC_A_LINEWIDTH, &grec_args_t::linewidth, width);
}

int grec_gbeta(double v)
{
    return changes(grec_state.gbeta == v) ? attr_double(GREC_A_GBETA, &grec_args_t::gbeta, v) : 0;
}

int grec_jitter(double amount)
{
    if (!changes(grec_state.jitter == amount))
        return 0;
    return attr_double(GREC_A_JITTER, &grec_args_t::jitter, amount);
}

int grec_jitterseed(double seed)
{
    if (!changes(grec_state.jitterseed == seed))
        return 0;
    return attr_double(GREC_A_JITTERSEED, &grec_args_t::jitterseed, seed);
}

namespace {

int attr_bounds(int subkind, const double state[2], double low, double high)
{
    // A change of either bound records both, so a record is complete by itself.
    if (!changes(state[0] == low && state[1] == high))
        return 0;
    attr_begin(subkind);
    grec_args.bounds[0] = arg_double(low);
    grec_args.bounds[1] = arg_double(high);
    return grec_apply(GREC_ATTRIBUTE);
}

}  // namespace

// The comparison uses the state of this axis, so equal bounds on the other axis do not suppress
// the record.
int grec_xbounds(double low, double high) { return attr_bounds(GREC_A_XBOUNDS, grec_state.xbounds, low, high); }
int grec_ybounds(double low, double high) { return attr_bounds(GREC_A_YBOUNDS, grec_state.ybounds, low, high); }

int grec_xtransform(int metric)
{
    if (!changes(grec_state.xmetric == static_cast<unsigned char>(metric)))
        return 0;
    return attr_byte(GREC_A_XTRANSFORM, &grec_args_t::metric, metric);
}

int grec_ytransform(int metric)
{
    if (!changes(grec_state.ymetric == static_cast<unsigned char>(metric)))
        return 0;
    return attr_byte(GREC_A_YTRANSFORM, &grec_args_t::metric, metric);
}

int grec_textfont(const char* name)
{
    // The state holds 127 characters: a longer name is cut before it is
    // compared, recorded or stored, so the record and the state agree.
    char cut[GREC_FONTMAX + 1];
    lex_copyn(cut, name ? name : "", sizeof cut);
    if (!changes(std::strcmp(grec_state.fontname, cut) == 0))
        return 0;
    attr_begin(GREC_A_TEXTFONT);
    // cut already fits, so arg_text shortens nothing more. The member fontname must be at least as
    // large as cut.
    arg_text(grec_args.fontname, sizeof cut, cut);
    return grec_apply(GREC_ATTRIBUTE);
}

int grec_naturallywhite(int value)
{
    if (!changes(grec_state.naturallywhite == static_cast<unsigned char>(value)))
        return 0;
    return attr_byte(GREC_A_NATURALLYWHITE, &grec_args_t::naturallywhite, value);
}

int grec_usepens(int value)
{
    if (!changes(grec_state.usepens == static_cast<unsigned char>(value)))
        return 0;
    return attr_byte(GREC_A_USEPENS, &grec_args_t::usepens, value);
}

// ---- Applying and devices -----------------------------------------------------------------------

namespace {

[[gnu::noinline]] void apply_begin()
{
    // The reset comes first because it sets the sizes and the background to defaults; afterwards
    // it would wipe out the values of this record.
    grec_statereset();
    grec_state.width = grec_args.width;
    grec_state.height = grec_args.height;
    grec_state.xsize = grec_args.xsize;
    grec_state.ysize = grec_args.ysize;
    copy_rgb(grec_state.background);
}

}  // namespace

// The state is updated before the devices run, so a callback sees the new values. A begin record
// also turns devices back on through the reset, which means that the test below lets that record
// through even if they were switched off.
int grec_apply(int opcode)
{
    if (opcode == GREC_BEGIN) {
        apply_begin();
    } else if (opcode == GREC_ATTRIBUTE) {
        apply_attribute();
    }
    if (!grec_rec.devices)
        return 0;
    for (const grec_device& d : grec_rec.devtab) {
        // Only the low byte of the result counts, so 256 passes as success. The first device that
        // reports a failure ends the round: later slots do not get this record, and the caller
        // gets 1.
        if (d.callback && (d.callback(d.data, opcode) & 0xff))
            return 1;
    }
    return 0;
}

int grec_devregister(grec_devfn callback, void* data)
{
    // A null callback marks a free slot and so cannot be registered.
    if (!callback)
        return -1;
    for (int i = 0; i < GREC_DEVSLOTS; ++i) {
        if (!grec_rec.devtab[i].callback) {
            // Takes the lowest free slot. Its number is what grec_devrelease expects, and it also
            // fixes the order in which devices are called.
            grec_rec.devtab[i] = {callback, data};
            return i;
        }
    }
    return -1;
}

void grec_devrelease(int slot)
{
    // Numbers out of range are ignored, so the -1 of a failed registration may be passed in.
    if (slot >= 0 && slot < GREC_DEVSLOTS)
        grec_rec.devtab[slot] = {nullptr, nullptr};
}

void grec_devclear()
{
    for (grec_device& d : grec_rec.devtab)
        d = {nullptr, nullptr};
}

namespace {

// Differs from grec_apply in two ways: it ignores the devices switch, and a failing device does
// not keep the others from being called.
void broadcast(int code)
{
    for (const grec_device& d : grec_rec.devtab)
        if (d.callback)
            d.callback(d.data, code);
}

}  // namespace

void grec_devbegin() { broadcast(GREC_DEVBEGIN); }
void grec_devend() { broadcast(GREC_DEVEND); }

// This switch and the next last until the following reset, which turns both on again; the force
// switch is not affected by it.
void grec_setrecord(bool on) { grec_rec.store = on; }
void grec_setdevices(bool on) { grec_rec.devices = on; }
void grec_setforce(bool on) { grec_rec.force = on; }

// Sets the values a graph starts from, which later attribute calls are compared with. Changing a
// default here changes which attributes get recorded, and thus what a replay of existing records
// draws.
void grec_statereset()
{
    grec_state_t& st = grec_state;
    st.width = st.height = 0;
    st.xalpha = 0;
    st.xbeta = 1;
    st.yalpha = 0;
    st.ybeta = 1;
    st.gbeta = 1;
    st.jitter = st.jitterseed = 0;
    st.xbounds[0] = st.ybounds[0] = 0;
    st.xbounds[1] = st.ybounds[1] = 1;
    st.symbol = 255;
    st.symbolsize = 166;
    st.xsize = 6;
    st.ysize = 4;
    st.pen = 0;
    st.connecttype = 1;
    st.connectmissing = 0;
    st.linewidth = 1;
    for (int i = 0; i < 3; ++i) {
        st.linecolor[i] = st.fillcolor[i] = st.textcolor[i] = 128;
        st.background[i] = 0;
    }
    std::memset(st.dash, 0, sizeof st.dash);
    // All three marks start set, so the first change call of each group is recorded even if no
    // attribute was altered.
    st.linedirty = 1;
    st.filllevel = -1;
    st.fillpattern = 0;
    st.filldirty = 1;
    st.textsize = 12;
    st.textangle = 0;
    st.halign = st.valign = 0;
    st.textdirty = 1;
    grec_rec.store = true;
    grec_rec.devices = true;
}

// ---- The as-is .gph writer --------------------------------------------------------------------

grec_outfile* grec_outopen(int descriptor)
{
    auto* w = static_cast<grec_outfile*>(mem_alloc(sizeof(grec_outfile)));
    if (!w)
        return nullptr;
    // The writer comes from mem_alloc without a constructor, so each member is set by hand. The
    // buffer may stay unset, as count is 0.
    w->descriptor = descriptor;
    w->count = 0;
    w->rc = 0;
    return w;
}

namespace {

// Writes the buffered bytes unless a write failed before.  A short count is
// followed by a write of the rest, so that a failure gets its reason.
void outflush(grec_outfile* w)
{
    long done = 0;
    while (w->rc == 0 && done < w->count) {
        const long n = fio_write(w->descriptor, w->buffer + done, static_cast<std::size_t>(w->count - done));
        // A result of 0 is treated as a failure too, or the loop would never end. 699 is kept for
        // a negative result with the disk full; other failures give 693.
        if (n <= 0)
            w->rc = n < 0 && plat_lasterr_nospace() ? 699 : 693;
        else
            done += n;
    }
    // The buffer is emptied after a failure as well. Recording can then go on without overrunning
    // it, and rc keeps the error until the writer is closed.
    w->count = 0;
}

}  // namespace

void grec_outbyte(grec_outfile* w, int b)
{
    // The test comes before the store, so there is room for one byte afterwards.
    if (w->count >= GREC_OUTBUFSIZE)
        outflush(w);
    w->buffer[w->count++] = static_cast<unsigned char>(b);
}

void grec_outbytes(grec_outfile* w, const void* bytes, int n)
{
    // The flush makes room for n bytes in one piece, so n may not exceed GREC_OUTBUFSIZE; out_le
    // passes at most 8.
    if (w->count + n >= GREC_OUTBUFSIZE)
        outflush(w);
    std::memcpy(w->buffer + w->count, bytes, static_cast<std::size_t>(n));
    w->count += n;
}

int grec_outclose(grec_outfile* w)
{
    if (!w)
        return 0;
    outflush(w);
    // Taken before the writer is freed. The descriptor stays open here, since the writer does not
    // own it.
    const int rc = w->rc;
    mem_free(w);
    return rc;
}

void grec_outdone()
{
    const int rc = grec_outclose(grec_rec.outfile);
    // Cleared at once, because the out_ functions test this pointer and would otherwise write into
    // freed memory.
    grec_rec.outfile = nullptr;
    // The first error is kept: if one graph fails with 699 and the next succeeds, outrc remains
    // 699.
    if (grec_rec.outrc == 0)
        grec_rec.outrc = rc;
}
