// The graph recorder: the byte stream that holds a recorded graph, the opcode
// records written into it, the mirrored device state that every record leaves
// behind, the device table that each record is offered to, and the marker
// jitter generator.
//
// Every drawing primitive is a record: an opcode byte and its fixed
// arguments.  A record function stores the arguments in `grec_args`, appends
// the record to the current graph's stream (and to an as-is .gph file being
// written), then applies it: `grec_state` follows the record and every
// registered device is called.  A replay drives the same application from the
// stream, so a device cannot tell live drawing from replay.  The byte layout
// and this order of effects are the contract that devices, replay and the
// graph files rely on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zanto/core/paths.h"

// ---- The graph stream ----------------------------------------------------------

constexpr int GREC_BUFSIZE = 16384;  // bytes kept in memory before a spill
constexpr int GREC_BYTEORDER = 2;    // least significant byte first, the order written

// Stream errors (sticky until the next open or rewind).
enum : int {
    GREC_ENONE = 0,
    GREC_EOPEN = 2,     // already open
    GREC_EFILE = 3,     // the file could not be opened
    GREC_ENOTREAD = 4,  // not in reading mode
    GREC_EEND = 5,      // end of data
};
// Stream modes; a freshly zeroed record has mode 0 and nothing works until opened.
enum : int {
    GREC_READING = 1,
    GREC_WRITING = 2,
    GREC_IDLE = 3,  // idle, or a spill or read failed
};

// The byte store of one recorded graph.  A zeroed record is a valid closed
// stream.  Up to 16384 bytes are kept in memory; whole buffers spill to the
// run's one temporary file of kind "G", so a small graph never touches the
// disk.  Reading also serves an existing .gph file (the named-file flag).
struct grec_stream {
    int position;  // next byte to read in the buffer
    int length;    // valid bytes in the buffer
    unsigned char buffer[GREC_BUFSIZE];
    unsigned char open;           // 1 while a file is attached
    int descriptor;               // the attached file
    char filename[PATH_BUFSIZE];  // empty when the caller supplied the descriptor
    std::int64_t spilled;         // bytes handed to the file since writing began
    std::int64_t readback;        // bytes read back from the file since reading began
    int lastlength;               // buffer length at the last flush
    unsigned char namedfile;      // reads a whole existing file
    int error;                    // GREC_E*
    int mode;                     // GREC_READING, GREC_WRITING, GREC_IDLE
    unsigned char byteorder;      // 2, or any other value: multi-byte reads reversed
    unsigned char created;        // the file is the run's temporary file, made here
};

// Life cycle.
int grec_streamcreate(grec_stream* s);                  // the temporary file; its descriptor or < 0
int grec_streamopen(grec_stream* s, const char* name);  // for reading; 0, or 1 on failure
void grec_streamdelete(grec_stream* s);                 // closes; erases the temporary file
// Writing.
void grec_writebegin(grec_stream* s);
void grec_writerewind(grec_stream* s);
void grec_putbyte(grec_stream* s, int b);
void grec_putshort(grec_stream* s, int v);
void grec_putint(grec_stream* s, std::int32_t v);
void grec_putdouble(grec_stream* s, double x);
void grec_spill(grec_stream* s);
// Room for n bytes written in one piece, when they fit without reaching a
// spill point (so the stream ends up as value-by-value puts would leave it);
// nullptr otherwise, and then the caller puts value by value.
inline unsigned char* grec_reserve(grec_stream* s, int n)
{
    if (s->mode != GREC_WRITING || s->length + n >= GREC_BUFSIZE)
        return nullptr;
    unsigned char* p = s->buffer + s->length;
    s->length += n;
    return p;
}
// Reading.  Every replayer calls grec_rewindread first: 1 means nothing
// usable was recorded.  Reads return -1 (-1.0) on failure with the error set.
int grec_rewindread(grec_stream* s);
void grec_flushtail(grec_stream* s);
void grec_readrewind(grec_stream* s);
int grec_fill(grec_stream* s);
// The reads are inline for replay loops: the common case (reading, no
// error, the bytes in the buffer) is one test; grec_readready does the rest
// (the sticky error, error 4 when not reading, refills, error 5 when the
// data ends before n bytes).
bool grec_readready(grec_stream* s, int n);
inline bool grec_buffered(const grec_stream* s, int n)
{
    return s->error == 0 && s->mode == GREC_READING && s->length - s->position >= n;
}
// N bytes as an unsigned value in the stream's byte order.
template <int N>
inline std::uint64_t grec_take(grec_stream* s)
{
    const unsigned char* p = s->buffer + s->position;
    std::uint64_t v = 0;
    if (s->byteorder == GREC_BYTEORDER) {
        for (int i = N - 1; i >= 0; --i)
            v = (v << 8) | p[i];
    } else {
        for (int i = 0; i < N; ++i)
            v = (v << 8) | p[i];
    }
    s->position += N;
    return v;
}
inline int grec_readbyte(grec_stream* s)
{
    if (!grec_buffered(s, 1) && !grec_readready(s, 1))
        return -1;
    return s->buffer[s->position++];
}
inline int grec_readshort(grec_stream* s)  // sign-extended
{
    if (!grec_buffered(s, 2) && !grec_readready(s, 2))
        return -1;
    return static_cast<std::int16_t>(grec_take<2>(s));
}
inline std::int32_t grec_readint(grec_stream* s)
{
    if (!grec_buffered(s, 4) && !grec_readready(s, 4))
        return -1;
    return static_cast<std::int32_t>(grec_take<4>(s));
}
inline std::int32_t grec_readint0(grec_stream* s)  // 0 on any failure
{
    if (!grec_buffered(s, 4) && !grec_readready(s, 4))
        return 0;
    return static_cast<std::int32_t>(grec_take<4>(s));
}
inline double grec_readdouble(grec_stream* s)
{
    if (!grec_buffered(s, 8) && !grec_readready(s, 8))
        return -1.0;
    const std::uint64_t bits = grec_take<8>(s);
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}
// Reads n bytes of text into buf (size bytes): the bytes that fit are stored
// and zero-terminated, the rest are consumed and dropped, so the stream stays
// on the record boundary.  Nothing happens when the error is already set.
void grec_readtext(grec_stream* s, char* buf, std::size_t size, int n);

// ---- Records -------------------------------------------------------------------

enum : int {
    GREC_BEGIN = 0,
    GREC_END = 15,
    GREC_LINE = 48,
    GREC_LINETO = 49,
    GREC_MOVETO = 50,
    GREC_RECT = 51,
    GREC_POINT = 52,
    GREC_SLEEP = 53,
    GREC_UPDATE = 54,
    GREC_CPOINT = 55,
    GREC_CTEXT = 56,
    GREC_RLINETO = 57,
    GREC_RMOVETO = 58,
    GREC_POLYBEGIN = 59,
    GREC_POLYEND = 60,
    GREC_MARKER = 61,
    GREC_HEADER = 129,
    GREC_PATHBEGIN = 144,
    GREC_PATHEND = 145,
    GREC_POINTCLOUD = 146,
    GREC_SCATTER = 147,  // read only
    GREC_ATTRIBUTE = 148,
    GREC_SCATTERLINE = 149,  // read only
    GREC_TEXT = 150,
    GREC_PIE = 151,
    GREC_SCATTERVALUE = 152,   // read only
    GREC_SCATTERLABEL = 153,   // read only
    GREC_SCATTERWEIGHT = 154,  // read only
    GREC_DEVBEGIN = 5000,      // device codes of grec_devbegin and grec_devend
    GREC_DEVEND = 5001,
};
constexpr int GREC_HEADERMAGIC = 0x84;
constexpr int GREC_VERSION_GDI = 33;  // graphs begun by gdi init
constexpr int GREC_VERSION_OLD = 8;   // old-style graphs

// Attribute sub-kinds of opcode 148.
enum : int {
    GREC_A_SYMBOL = 1,
    GREC_A_SYMBOLSIZE,
    GREC_A_PEN,
    GREC_A_LINERGB,
    GREC_A_PENCHANGE,
    GREC_A_SHADERGB,
    GREC_A_SHADELEVEL,
    GREC_A_SHADEPATTERN,
    GREC_A_SHADECHANGE,
    GREC_A_TEXTRGB,
    GREC_A_TEXTSIZE,
    GREC_A_TEXTANGLE,
    GREC_A_TEXTHALIGN,
    GREC_A_TEXTVALIGN,
    GREC_A_TEXTCHANGE,
    GREC_A_XALPHA,
    GREC_A_XBETA,
    GREC_A_YALPHA,
    GREC_A_YBETA,
    GREC_A_LINEDASH,
    GREC_A_CONNECTTYPE,
    GREC_A_CONNECTMISSING,
    GREC_A_LINEWIDTH,
    GREC_A_GBETA,
    GREC_A_JITTER,
    GREC_A_JITTERSEED,
    GREC_A_XBOUNDS,
    GREC_A_YBOUNDS,
    GREC_A_XTRANSFORM,
    GREC_A_YTRANSFORM,
    GREC_A_TEXTFONT,
    GREC_A_NATURALLYWHITE,
    GREC_A_USEPENS,
    GREC_A_LAST = GREC_A_USEPENS,
};

constexpr int GREC_TEXTMAX = 503;  // longest text of a text record
constexpr int GREC_FONTMAX = 127;  // longest font name
constexpr int GREC_DASHLEN = 21;   // dash record {n, p0 ... p19}
constexpr int GREC_DASHMAX = 19;   // largest n

// The argument area of the record being applied.  A record sets the fields
// it carries and nothing else is cleared between records.  Every value holds
// exactly what the stream holds (a byte argument cut to 0-255, a short to
// 16 bits), so a replay sets the same values as the live drawing did.
struct grec_args_t {
    int opcode;
    unsigned char header[3];  // 129: magic, version, byte order
    int width, height;        // 0
    double xsize, ysize;      // 0
    int red, green, blue;     // 0 and sub-kinds 4, 6, 10
    int x1, y1;               // 48, 50, 51, 52, 58 (dx, dy), 61, 150, 151
    int x2, y2;               // 48, 49, 51, 57 (dx, dy)
    int milliseconds;         // 53
    int serset, xvar, yvar;   // 146, 147, 149, 152-154
    int variable;             // 152, 153, 154
    int variable2;            // 154
    int object;               // 153
    int box[4];               // 146
    double scale;             // 154
    int textlength;           // 56, 150 (without the terminating zero)
    char text[GREC_TEXTMAX + 1];
    char format[12];        // 152
    int size;               // 61, 151 (radius), sub-kind 2
    double angle1, angle2;  // 151
    int subkind;            // 148
    unsigned char symbol, pen, metric, connecttype, connectmissing, alignment, fillpattern, naturallywhite, usepens;
    double filllevel, textsize, linewidth, xalpha, xbeta, yalpha, ybeta, gbeta, jitter, jitterseed;
    double bounds[2];         // 27, 28: low, high
    int textangle;            // 12, tenths of a degree
    char fontname[131];       // 31
    int dash[GREC_DASHLEN];   // 20
    unsigned char inpolygon;  // 59 sets, 60 clears (kept, never written)
};
extern grec_args_t grec_args;

// The mirrored device state that every record leaves behind; the begin
// record resets it (grec_statereset) except where noted.
struct grec_state_t {
    int width, height;
    double xalpha, xbeta, yalpha, ybeta, gbeta;
    unsigned char xmetric, ymetric;  // 1 linear, 2 ln; not reset
    double jitter, jitterseed;
    double xbounds[2], ybounds[2];
    unsigned char symbol;  // 255 none
    int symbolsize;
    double xsize, ysize;  // inches
    int pen;
    unsigned char connecttype, connectmissing;
    double linewidth;
    int linecolor[3];
    int dash[GREC_DASHLEN];
    unsigned char linedirty;
    int fillcolor[3];
    double filllevel;
    unsigned char fillpattern;
    unsigned char filldirty;
    int textcolor[3];
    double textsize;
    int textangle;
    unsigned char halign, valign;
    char fontname[GREC_FONTMAX + 1];  // not reset
    unsigned char textdirty;
    int background[3];
    unsigned char naturallywhite, usepens;  // not reset
};
extern grec_state_t grec_state;

// A device: callback(data, code) with code an opcode, 5000 or 5001; a
// non-zero low byte of the result means stop.
using grec_devfn = int (*)(void* data, int code);
constexpr int GREC_DEVSLOTS = 3;
struct grec_device {
    grec_devfn callback;  // null: the slot is free
    void* data;
};

// The as-is .gph writer: bytes go out to the file in pieces of 512.  The
// first failed write is kept (693, or 699 when the disk is full) and nothing
// more is written; the close returns it.
constexpr int GREC_OUTBUFSIZE = 512;
struct grec_outfile {
    int descriptor;
    int count;
    int rc;  // 0, or the code of the first failed write
    unsigned char buffer[GREC_OUTBUFSIZE];
};
grec_outfile* grec_outopen(int descriptor);  // nullptr when memory is refused
void grec_outbyte(grec_outfile* w, int b);
void grec_outbytes(grec_outfile* w, const void* bytes, int n);
// Writes what is buffered and frees; 0, or the code of a failed write
// (no message: the owner of the file reports it).
[[nodiscard]] int grec_outclose(grec_outfile* w);
// Closes the recorder's writer (grec_rec.outfile) if there is one, keeping
// the code of a failed write in grec_rec.outrc for the owner of the file.
void grec_outdone();

// The upward calls of the recorder, filled at start-up by the subsystems
// above it; a null hook means the subsystem is absent.
struct grwin_graph;
class gdev_canvas;
struct grec_hooks_t {
    // The text of the string object that a class-system reference names
    // (resolved from the globals), or nullptr when there is no such object
    // or it is no string.
    const char* (*cls_strbyname)(const char* reference) = nullptr;
    // The sersets of the graph library, read by the devices for the
    // observation opcodes 146-154 (filled by render/cmd; variables and
    // observations 0-based).  Without them those opcodes draw nothing.
    int (*ser_curid)() = nullptr;                  // the current serset, or -1
    bool (*ser_setcurrent)(int serset) = nullptr;  // true on failure
    void (*ser_select)(int serset) = nullptr;      // -1: none current
    int (*ser_nobs)() = nullptr;
    int (*ser_vartype)(int v) = nullptr;  // 0 none, 1-244 a string, else numeric
    double (*ser_varmin)(int v) = nullptr;
    double (*ser_varmax)(int v) = nullptr;
    double (*ser_getnum)(int v, int i) = nullptr;
    char* (*ser_getstr)(int v, int i, char* buf) = nullptr;  // buf holds 245 bytes
    // The text of the string member of a class object, or nullptr.
    const char* (*cls_memberstr)(unsigned object, const char* member) = nullptr;
    // The text of element `index` (0-based) of a class array of strings,
    // or nullptr when there is no such element or it holds no text.
    const char* (*cls_arrstr)(unsigned array, int index) = nullptr;
    // The Graph window's drawing context for a graph begun on the screen by
    // the graph object's own device (the context's start makes or shows the
    // window as needed), or nullptr; filled by the Graph window.  Asked at
    // every such begin, also with graphics off (nothing is drawn then, but
    // the context hears the start and the end).  Without it the device
    // draws on the canvas attached to it, if any.
    gdev_canvas* (*win_canvas)(grwin_graph* graph) = nullptr;
};
extern grec_hooks_t grec_hooks;

// The recorder's own process-wide record.
struct grec_recorder_t {
    bool store = true;    // write records to the stream and the writer
    bool devices = true;  // offer records to the devices
    bool force = false;   // record attributes even when unchanged
    grec_device devtab[GREC_DEVSLOTS] = {};
    int gphfd = -1;                    // an as-is .gph file saved while drawing, or -1
    grec_outfile* outfile = nullptr;   // its writer while a graph is recorded
    int outrc = 0;                     // the first failed write of that file (693, 699), or 0
    std::uint32_t jitterstate = 1001;  // generator of grec_newjitterseed
};
extern grec_recorder_t grec_rec;

// Record functions: record one record and apply it; the result is that of
// grec_apply (1 when a device asked to stop).
int grec_line(int x1, int y1, int x2, int y2);
int grec_rect(int x1, int y1, int x2, int y2);
int grec_lineto(int x2, int y2);
int grec_rlineto(int dx, int dy);
int grec_moveto(int x1, int y1);
int grec_rmoveto(int dx, int dy);
int grec_point(int x1, int y1);
int grec_marker(int x1, int y1, int size);
int grec_cpoint();
int grec_update();
int grec_pathbegin();
int grec_pathend();
int grec_sleep(int milliseconds);
int grec_text(int x1, int y1, const char* text);  // cut to 503 characters
int grec_ctext(const char* text);
int grec_pie(int x1, int y1, int radius, double angle1, double angle2);
int grec_pointcloud(int serset, int first, int second, const int box[4]);
int grec_polybegin();  // only when no polygon is open
int grec_polyend();    // only when one is
// mode 0 old-style graph (version 8), else a gdi graph (version 33); mode 2
// is live drawing, which reads the scheme's naturally_white.
int grec_begin(double xsize, double ysize, int width, int height, int red, int green, int blue, int usepens, int mode);
int grec_end();

// Attribute functions: nothing is recorded when force is off and the value
// equals the mirrored state; the dash is recorded every time; the change
// records (pen, shade, text) only while their group is dirty.
int grec_symbol(int code);
int grec_symbolsize(int size);
int grec_pen(int pen);
int grec_linergb(int red, int green, int blue);
int grec_penchange();
int grec_shadergb(int red, int green, int blue);
int grec_shadelevel(double level);
int grec_shadepattern(int pattern);
int grec_shadechange();
int grec_textrgb(int red, int green, int blue);
int grec_textsize(double size);
int grec_textangle(int tenths);
int grec_texthalign(int align);
int grec_textvalign(int align);
int grec_textchange();
int grec_xalpha(double v);
int grec_xbeta(double v);
int grec_yalpha(double v);
int grec_ybeta(double v);
int grec_linedash(const int dash[GREC_DASHLEN]);
int grec_connecttype(int type);
int grec_connectmissing(int yes);
int grec_linewidth(double width);
int grec_gbeta(double v);
int grec_jitter(double amount);
int grec_jitterseed(double seed);
int grec_xbounds(double low, double high);
int grec_ybounds(double low, double high);
int grec_xtransform(int metric);
int grec_ytransform(int metric);
int grec_textfont(const char* name);  // cut to 127 characters
int grec_naturallywhite(int value);
int grec_usepens(int value);

// Applying and devices.
int grec_apply(int opcode);
int grec_devregister(grec_devfn callback, void* data);  // slot 0-2, or -1
void grec_devrelease(int slot);
// A device registered for one replay, released on every way out of it (an
// exception included), so that no slot stays taken.
class grec_devslot {
public:
    grec_devslot(grec_devfn callback, void* data) : slot_(grec_devregister(callback, data)) {}
    grec_devslot(const grec_devslot&) = delete;
    grec_devslot& operator=(const grec_devslot&) = delete;
    ~grec_devslot() { grec_devrelease(slot_); }
    int slot() const { return slot_; }

private:
    int slot_;
};
void grec_devclear();
void grec_devbegin();
void grec_devend();
void grec_setrecord(bool on);
void grec_setdevices(bool on);
void grec_setforce(bool on);
void grec_statereset();

// ---- Marker jitter ---------------------------------------------------------------

// Moves (x, y) (graph units) by a random amount within the circle of radius
// amount / 2, kept within [xlo, xhi] x [ylo, yhi]; the seed advances twice.
void grec_jitterxy(double& x, double& y, std::uint32_t& seed, double xlo, double xhi, double ylo, double yhi,
                   double amount);
// A new odd seed from 10001 to 999999 (gdi's newjitterseed, c(jitterseed)).
std::uint32_t grec_newjitterseed();
// One step of the generator: ((3433 + 65536) * s) mod 2^31.
std::uint32_t grec_jitternext(std::uint32_t s);

// ---- Replay ------------------------------------------------------------------------

// Results of a replay besides 0 (go on) and 1 (a device said stop, the
// normal end): header and opcode errors, and truncated or damaged data.
enum : int {
    GREC_RNOTGPH = 6000,     // no header magic, or an unknown opcode
    GREC_ROLDFORMAT = 6001,  // versions 1-7 and 9-32
    GREC_RUPDATED = 6002,    // versions 34-64: written by an updated release
    GREC_RNEWER = 6003,      // versions 65-255: written by a newer release
    GREC_RASIS = 6004,       // an as-is file where another kind was wanted
    GREC_RNOTASIS = 6005,    // not an as-is file
    GREC_RREAD = 691,        // the data ended inside a record, or a count is out of bounds
};
// Reads the arguments of one record whose opcode the caller has just read
// with grec_readbyte (-1 at the end of the data), stores them in grec_args
// and applies the record.  0 go on, 1 a device said stop, 6000-6003, or 691
// when the stream's error is set after the arguments or a count read from
// the data is out of its bounds (nothing is written past grec_args).
int grec_replayrec(grec_stream* s, int opcode);
// The same reading without applying the record: the arguments land in
// grec_args; 0, 6000-6003 or 691 as above.  A replay that records the
// graph anew (old-graph files rescaled onto a page) calls the record
// functions with them itself.
int grec_readrec(grec_stream* s, int opcode);
// The replay loop over a stream already open for reading: rewinds it,
// registers the device, fills the graph object's output settings, offers
// 5000, every record until grec_replayrec gives non-zero, and 5001, then
// releases the device.  window: the Graph window's replay, which also resets
// the object's drawing colours first.  The result is that of the last
// grec_replayrec (1 success), or GREC_RNOTHING when nothing could be
// replayed (no usable recording, or no free device slot).
constexpr int GREC_RNOTHING = -1;
struct grwin_graph;
int grec_replay(grwin_graph* g, grec_stream* s, grec_devfn device, void* data, bool window);
// Turns a replay result into its message and return code: 1 gives 0 with no
// message; 6000-6005 their messages naming the file (a default word for a
// null name), 610; anything else "error reading gph file", 692.
int grec_gpherror(int code, const char* name);
