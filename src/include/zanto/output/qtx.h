// The qtx rendering engine: output contexts, rendered line records, line sinks,
// --more-- paging, markup and text logs, and the entry points through which
// text and markup enter a context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

struct qtx_context;  // opaque; made by qtx_create, freed by qtx_close

// ---------------------------------------------------------------------------
// Rendered line records.  A qtx_line is a byte record in machine byte order:
//   0  u16 total length (including the text's terminating zero)
//   2  u16 offset of the extra-strings section
//   4  u16 offset of the style-run section
//   6  u16 offset of the text
//   8  u8  paragraph continuation flag
//   9  u8  text length plus one (0 for a 255-character line: use the zero)
//   10 link section: count byte, entries (start, end, kind, len, text\0), 0, 0
//      extra strings: zero-terminated strings, then an empty string
//      style runs: index n of the last run, base column 0, n+1 x (style, end)
//      text, zero
// The record is stored as is by the Results window and the Viewer.
struct qtx_line;
inline constexpr std::size_t QTX_LINEBUF = 1644;  // buffer for any record

inline const unsigned char* qtx_line_bytes(const qtx_line* l) { return reinterpret_cast<const unsigned char*>(l); }
inline unsigned qtx_line_u16(const qtx_line* l, int off)
{
    std::uint16_t v;
    std::memcpy(&v, qtx_line_bytes(l) + off, 2);
    return v;
}
inline unsigned qtx_line_total(const qtx_line* l) { return qtx_line_u16(l, 0); }
inline const char* qtx_line_text(const qtx_line* l)
{
    return reinterpret_cast<const char*>(qtx_line_bytes(l) + qtx_line_u16(l, 6));
}
inline int qtx_line_textlen(const qtx_line* l) { return static_cast<int>(std::strlen(qtx_line_text(l))); }
inline const unsigned char* qtx_line_links(const qtx_line* l) { return qtx_line_bytes(l) + 10; }
inline const char* qtx_line_extras(const qtx_line* l)
{
    return reinterpret_cast<const char*>(qtx_line_bytes(l) + qtx_line_u16(l, 2));
}
inline const unsigned char* qtx_line_runs(const qtx_line* l) { return qtx_line_bytes(l) + qtx_line_u16(l, 4); }
inline bool qtx_line_paracont(const qtx_line* l) { return qtx_line_bytes(l)[8] != 0; }

// Style byte (qtx_style).
enum : std::uint8_t {
    QTX_CLASSMASK = 0x07,  // colour class
    QTX_RESULT = 1,
    QTX_TEXT = 2,
    QTX_ERROR = 4,
    QTX_INPUT = 5,
    QTX_LINK = 6,
    QTX_HILITE = 7,
    QTX_FONTMASK = 0x18,  // font
    QTX_ITALIC = 8,
    QTX_BOLD = 16,
    QTX_UNDERLINE = 0x20,
    QTX_LINEDRAW = 0x80,  // run of line-drawing characters
};

// Link kinds stored in link entries.
enum : std::uint8_t {
    QTX_LK_ADO_D = 1,
    QTX_LK_HELP_D = 2,
    QTX_LK_NET_D = 3,
    QTX_LK_NETFROM_D = 4,
    QTX_LK_SEARCH_D = 5,
    QTX_LK_UPDATE_D = 6,
    QTX_LK_VIEW_D = 7,
    QTX_LK_CLEARMORE = 8,
    QTX_LK_BROWSE = 9,
    QTX_LK_ADORM = 10,
    QTX_LK_BACK = 11,
    QTX_LK_HELP = 12,
    QTX_LK_SEARCH = 14,
    QTX_LK_NET = 15,
    QTX_LK_ADO = 16,
    QTX_LK_UPDATE = 17,
    QTX_LK_RNETHELP = 18,
    QTX_LK_VIEW = 19,
    QTX_LK_NEWS = 20,
    QTX_LK_COMMAND = 21,
    QTX_LK_CONFIRM = 22,
    QTX_LK_DIALOG = 23,
};

// Renderer modes.
enum { QTX_MODE_NONE = 0, QTX_MODE_ASIS = 1, QTX_MODE_LINE = 2, QTX_MODE_PARA = 3, QTX_MODE_OLDHELP = 4 };

// ---------------------------------------------------------------------------
// Line sinks: (user data, record or null, code) -> int.
using qtx_sink = int (*)(void* user, const qtx_line* line, int code);
enum {
    QTX_SINK_LINE = 1,     // finished line
    QTX_SINK_PARTIAL = 2,  // unfinished line shown on a flush (replaced by the next line)
    QTX_SINK_FLUSH = 3,
    QTX_SINK_CLOSE = 4,
    QTX_SINK_MORE = 5,  // show the --more-- prompt record, wait, return the key
    QTX_SINK_NEWEST = 11,
    QTX_SINK_MORENOW = 12,
};

// A sink's quick entry for a finished line of plain text: (user data, text,
// length) -> true when the sink took the line as it would take its record,
// false when it wants the record after all.  The context uses it, while its
// sink is the one the entry was registered with, for lines in one style with
// no links, extras or line-drawing characters written by
// qtx_writeplainpieces.
using qtx_plainsink = bool (*)(void* user, const char* text, int len);
// A sink's entry for a run of finished lines of plain ASCII text, each ended
// by a newline: (user data, text, length, lines).  Asked with no text
// (nullptr, 0, 0) it tells whether it would take lines now: then it takes
// them as its quick entry would take each line, with the Break polls of the
// lines when the run comes, and answers a --more-- pause at once with a
// space, showing nothing.  Given text after such a yes, with nothing else
// shown between, it takes it and returns true.  Used for lines the quick
// entry would take (qtx_writeplainpieces, out_plainlines).
using qtx_plainblock = bool (*)(void* user, const char* text, int len, int lines);

// ---------------------------------------------------------------------------
// Contexts.
qtx_context* qtx_create();
void qtx_reset(qtx_context* ctx);
void qtx_close(qtx_context* ctx);
void qtx_setcallback(qtx_context* ctx, qtx_sink sink, void* user);
// The sink and user data in force (a window that joins the output chains them).
void qtx_getcallback(const qtx_context* ctx, qtx_sink* sink, void** user);
// Registers the quick entry of the sink `sink` (null: none).
void qtx_setplainsink(qtx_context* ctx, qtx_sink sink, qtx_plainsink plain);
// Registers the run entry of the sink `sink` (null: none).
void qtx_setplainblock(qtx_context* ctx, qtx_sink sink, qtx_plainblock block);
int qtx_setlinesize(qtx_context* ctx, int n);
int qtx_getlinesize(const qtx_context* ctx);
struct qtx_size {
    int linesize;
    std::uint8_t option;
};  // option: underline titles/abbreviations
void qtx_getsize(const qtx_context* ctx, qtx_size* rec);
void qtx_setsize(qtx_context* ctx, const qtx_size* rec);
int qtx_notify(qtx_context* ctx, int code);
// Paging fields: page length (0 none), `more` on/off, the line counter.
void qtx_setpagelen(qtx_context* ctx, int n);
int qtx_getpagelen(const qtx_context* ctx);
void qtx_setmoreon(qtx_context* ctx, bool on);
void qtx_clearlinecount(qtx_context* ctx);
int qtx_getmode(const qtx_context* ctx);
// The link kind the `zanto` directive gives its command links (21 after a
// reset); returns the kind it replaces.
int qtx_setcmdlinkkind(qtx_context* ctx, int kind);

// Entry points.
void qtx_write(qtx_context* ctx, const char* text, int len);
void qtx_writeplain(qtx_context* ctx, const char* text, int len);
void qtx_writetext_begin(int* lineend);
void qtx_writetext(int* lineend, qtx_context* ctx, const char* text, int len);
void qtx_writeplainlines(int* lineend, qtx_context* ctx, const char* text, int len);
// Pieces of plain text written one after the other, each exactly as
// qtx_writeplain would write it: piece i runs from the end of piece i - 1
// (from `begin` for the first) to ends[i].  The first piece is always
// written; the following ones only while the context stays in line mode with
// nothing held and its style unchanged, no Break is pending and no log write
// has failed, so that a caller printing a class before each piece would have
// printed nothing between them.  Returns the number of pieces written.
int qtx_writeplainpieces(qtx_context* ctx, const char* text, int begin, const int* ends, int n);
void qtx_flush(qtx_context* ctx);
void qtx_sendheader(qtx_context* ctx);
void qtx_applystyle(qtx_context* ctx, int colourclass);
void qtx_comstyle(qtx_context* ctx);
int qtx_measure(const char* text, int len);
int qtx_firstword(const char* text, int len);
inline void qtx_write(qtx_context* ctx, std::string_view s) { qtx_write(ctx, s.data(), static_cast<int>(s.size())); }
inline void qtx_writeplain(qtx_context* ctx, std::string_view s)
{
    qtx_writeplain(ctx, s.data(), static_cast<int>(s.size()));
}

// --more--.
int qtx_more(qtx_context* ctx);
// Delivers a stored record again (to the text logs when `log`), counted for --more--.
int qtx_emitline(qtx_context* ctx, const qtx_line* rec, bool log);

// Logs: operation 1 add, 2 remove, 3 remove without writing the buffer out.
// Returns true when refused.
bool qtx_markuplog(qtx_context* ctx, int fd, int op);
bool qtx_textlog(qtx_context* ctx, int fd, int op);
// True when a log write failed since the last call (the failure is also
// reported through the print API once); clears the flag.
bool qtx_logfailed();

// Readers of a record.
int qtx_styleat(const unsigned char* runs, int column, std::uint8_t* style);
bool qtx_hasbox(const unsigned char* runs);
void qtx_asciibox(const unsigned char* runs, char* text);
int qtx_linkat(const unsigned char* links, int column, const unsigned char** entry);
const char* qtx_linktext(const unsigned char* entry, int* kind);
bool qtx_extrahas(const char* extras, const char* s);

// Character names.
char* qtx_expandchars(char* dst, const char* src);  // dst holds 504 bytes
int qtx_textwidth(const char* text);

// Source of the ccl directive's values (c() text).  Set by the settings code;
// while unset, ccl renders nothing.
using qtx_cvaltext_fn = void (*)(const char* name, char* dst, int size);
void qtx_set_cvaltext(qtx_cvaltext_fn fn);
