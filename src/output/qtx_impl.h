// Private to the output engine: the layout of an output context and the
// renderer's internal routines shared between the engine's files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zanto/output/print.h"
#include "zanto/output/qtx.h"

struct qtx_logset {
    std::int32_t count = 0;
    std::int32_t fd[5] = {};
    std::uint8_t enabled[5] = {};
};

// The write-behind buffer of a set of logs: 512 bytes, more while bulk
// output runs (qtx_setbulk).
struct qtx_logbuf {
    std::int32_t n = 0;
    std::int32_t cap = 512;
    std::string data = std::string(512, '\0');
};

struct qtx_context {
    int mode = 0;
    qtx_sink sink = nullptr;
    qtx_sink ctlsink = nullptr;
    void* user = nullptr;
    qtx_sink plainsink_of = nullptr;  // the sink the quick entry belongs to
    qtx_plainsink plainsink = nullptr;
    qtx_sink plainblock_of = nullptr;  // the sink the run entry belongs to
    qtx_plainblock plainblock = nullptr;
    // Lines laid out for the run entry, kept with their room: pieces of text
    // (qtx_writeplainpieces) and whole lines (out_plainlines) have one each,
    // so neither takes the other's room away.
    std::string plainrun;
    std::string wholerun;
    int linesize = 79;
    int headermatch = 0;
    std::uint8_t style = 2;
    std::uint8_t nl_ends_line = 1;
    std::uint8_t skip_lead_nl = 0;
    std::uint8_t underline_opt = 0;
    std::uint8_t more_showing = 0;
    std::uint8_t cmdlink_kind = 21;
    int pagelen = 0;
    int linecount = 0;
    std::uint8_t more_on = 1;
    int depth = 0;
    std::uint8_t skip_next_nl = 0;
    std::uint8_t ended_nl = 0;
    int next_indent = 0;
    int cont_indent = 0;
    int para_lines = 0;
    int para_first = 0;  // first-line indent of the current paragraph
    int saved_linesize = 79;
    std::uint8_t para_start = 0;
    qtx_logset mlogs;
    qtx_logset tlogs;
    qtx_logbuf* mbuf = nullptr;
    qtx_logbuf* tbuf = nullptr;
    int heldlen = 0;
    char held[1024];
    int wordlen = 0;
    char word[255];
    std::uint8_t wordstyle[255];
    std::uint8_t wordflag = 0;
    int p2_first = 1, p2_second = 31, p2_cont = 35, p2_right = 0;
    std::uint8_t sent_flag = 1;
    int sent_blanks = 2;
    std::uint8_t sent_style = 2;
    int extraend = 0;   // bytes used in `extra` (strings with their zeros)
    int linkstate = 1;  // 1 none, 2 open, 3 carried over
    int linkend = 1;    // bytes used in `links` (count byte and entries)
    int openlink = -1;  // offset of the open entry in `links`, or -1
    std::uint8_t openkind = 0;
    char opentext[256] = {};
    char linkarg[256] = {};
    int textlen = 0;
    std::uint8_t fresh = 1;
    std::uint8_t linemode = 2;
    std::uint8_t links[765] = {};
    char extra[99] = {};
    std::uint8_t runs[512] = {};  // [0] index of last run, [1] base 0, then (style, end) pairs
    char text[512] = {};
    char argtok[256] = {};
    unsigned modeswitches = 0;  // advanced by every mode switch
};

// Directive in progress: the context, the argument cursor and the end.
struct qtx_dir {
    qtx_context* ctx;
    const char* cur;
    const char* end;
};

// Line primitives (output_lines.cpp).
void qtx_startline(qtx_context* ctx, bool continuation);
void qtx_addrun(qtx_context* ctx, const char* text, int n);
void qtx_addtext(qtx_context* ctx, const char* from, const char* to);
void qtx_addline(qtx_context* ctx, const char* from, const char* to);
void qtx_addtabbed(qtx_context* ctx, const char* from, const char* to);
bool qtx_linkopen(qtx_context* ctx, int kind, const char* text);
void qtx_linkclose(qtx_context* ctx);
void qtx_linkresume(qtx_context* ctx);
bool qtx_extraadd(qtx_context* ctx, const char* text);
int qtx_buildline(qtx_context* ctx, unsigned char* rec);
void qtx_endline(qtx_context* ctx);
// qtx_endline handing a line the sink's quick entry can take to that entry.
void qtx_endline_plain(qtx_context* ctx);
void qtx_showpartial(qtx_context* ctx);
// Adds n characters in the given style, the current style restored afterwards.
void qtx_addstyled(qtx_context* ctx, const char* text, int n, std::uint8_t style);
void qtx_addblanks(qtx_context* ctx, int n);
inline void qtx_addstr(qtx_context* ctx, const char* s, int n) { qtx_addline(ctx, s, s + n); }

// Rendering work (out_state.render_spent), charged as the renderer goes: one
// unit per byte scanned and per character added, more per pass and per
// measure.  Once the outermost rendering has spent what it may, nested text is
// dropped and repetition stops, so the work stays in proportion to the text.
inline void qtx_charge(std::int64_t units) { out_state.render_spent += units; }
inline bool qtx_workspent() { return out_state.render_spent > out_state.render_allowed; }

// Renderer (qtx_directives.cpp).
void qtx_rendertext(qtx_context* ctx, const char* text, int len);
inline void qtx_render(qtx_context* ctx, const char* s)
{
    int n = 0;
    while (s[n])
        ++n;
    qtx_rendertext(ctx, s, n);
}
int qtx_directive(qtx_context* ctx, const char* start, const char* end);
const char* qtx_argtoken(qtx_dir& d, char delim);
const char* qtx_argrest(qtx_dir& d);
void qtx_setmode(qtx_context* ctx, int mode);
void qtx_endmode(qtx_context* ctx);
bool qtx_parseuint(const char* s, int* out);  // digits only; empty is 0
bool qtx_parseint(const char* s, int* out);   // one optional sign
// Rest of the directive after the colon token (cur .. end).
inline int qtx_dirrest(const qtx_dir& d) { return static_cast<int>(d.end - d.cur); }

// Directive groups: each returns 0 done, 1 invalid, -1 not a name of its group.
int qtx_dir_paragraph(qtx_context* ctx, qtx_dir& d, const char* name);
int qtx_dir_layout(qtx_context* ctx, qtx_dir& d, const char* name);
int qtx_dir_char(qtx_context* ctx, qtx_dir& d, const char* name);
int qtx_dir_link(qtx_context* ctx, qtx_dir& d, const char* name);
int qtx_dir_syntax(qtx_context* ctx, qtx_dir& d, const char* name);

// Paragraph filling (paragraphs.cpp).
void qtx_para_add(qtx_context* ctx, const char* from, const char* to);
void qtx_para_placepending(qtx_context* ctx);
void qtx_para_join(qtx_context* ctx, int width);
void qtx_para_start(qtx_context* ctx, int f, int g, int r);

// Old help format (old_help.cpp).
void qtx_oldhelp_render(qtx_context* ctx, const char* text, int len);
void qtx_oldhelp_endmode(qtx_context* ctx);

// Characters (charnames.cpp): byte of a name, 0 when unknown; *box set for
// line-drawing names.
int qtx_charbyte(const char* name, bool* box);

// Logs (logs.cpp).  While bulk output runs, a log's blocks go to a writer
// thread of its own (file_writers.h); qtx_logset_finish waits for what the
// set's writers hold and ends them (a block they could not write disables
// its log as a failed write does).
void qtx_logset_write(qtx_logset* set, const char* bytes, int len);
void qtx_logset_finish(qtx_logset* set);
void qtx_logbuf_put(qtx_logbuf* buf, qtx_logset* set, const char* bytes, int len);
void qtx_logbuf_line(qtx_logbuf* buf, qtx_logset* set, const char* bytes, int len);
void qtx_logbuf_flush(qtx_logbuf* buf, qtx_logset* set);
// On: the logs' buffers hold up to 64 KB before a write (bulk output); off:
// back to 512 bytes, and the logs' writers finish.  Either way what is held
// is written first.
void qtx_setbulk(qtx_context* ctx, bool on);
// Bulk output scopes open (out_bulkguard), and the writing of what the
// console sink holds for standard output meanwhile.
extern int out_bulkdepth;
void out_termflush();
bool qtx_logset_update(int fd, int op, qtx_logset* set);
// Writes text to the markup logs, its final newline as CR LF.
void qtx_mlog(qtx_context* ctx, const char* text, int len);

// Header recogniser (render.cpp).
void qtx_header_feed(qtx_context* ctx, const char* text, int len);

// The pre-rendered --more-- prompt (output_context.cpp).
const qtx_line* qtx_prompt_record();
