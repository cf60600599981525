// The print API: every byte a command shows goes through these routines.
//
// A print is shown when its output class (`out_class`) is at least the quiet
// level (`out_quiet`); shown text is rendered by the current output context
// (`qtx_current`) into the Results window (the terminal in console form) and the
// open logs.  Every print returns the pending-Break word `break_rc`, so a caller
// that loops over output stops as soon as it is nonzero.
//
// Output classes: 0 result, 1 text, 2 text, 3 error, 4 command (echoed input).
// Quiet levels in use: 0 everything shows, 3 `quietly` (only error and command
// text show), 5 `capture` (nothing shows).
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "zanto/platform/break.h"

struct qtx_context;

// The output engine's process-wide record.
struct out_state_t {
    unsigned char out_class = 0;         // class of the text printed next
    unsigned char out_quiet = 0;         // quiet level
    char out_buf[512] = {};              // shared formatting buffer printed by out_fmtbuf
    qtx_context* qtx_current = nullptr;  // context the print API writes to
    qtx_context* qtx_results = nullptr;  // the Results context (logs attach here)
    bool batch = false;                  // batch mode: --more-- never waits
    std::string status;                  // status-bar text (at most 499 characters)
    int logfail_pending = 0;             // log writes that failed and are not reported yet
    bool logfail_seen = false;           // a log write failed since qtx_logfailed() was asked
    int render_nesting = 0;              // nested renderings in progress, across contexts
    bool logfail_reporting = false;      // a failed log write is being reported (a report never nests)
    // Work of the outermost rendering in progress (bytes scanned, characters
    // added, passes and measures, in one unit) and the work it may do: a few
    // bytes of nested repetition or measuring could otherwise cost hours.
    std::int64_t render_spent = 0;
    std::int64_t render_allowed = 0;
    // The source of c() values shown by {ccl} (qtx_set_cvaltext); null shows nothing.
    void (*cvaltext)(const char* name, char* dst, int size) = nullptr;
    // The text printed while this is set is already on the terminal screen
    // (the terminal echoed a line as it was typed): the console sink shows
    // none of it, the logs still receive it.  Set through out_onscreenguard.
    bool echo_onscreen = false;
};
extern out_state_t out_state;

// The fields under their routine-level names, usable as plain variables.
inline unsigned char& out_class = out_state.out_class;
inline unsigned char& out_quiet = out_state.out_quiet;
inline int& out_pollcount = brk_pollcount;  // the poll counter of zanto/platform/break.h
inline char (&out_buf)[512] = out_state.out_buf;
inline qtx_context*& qtx_current = out_state.qtx_current;
inline qtx_context*& qtx_results = out_state.qtx_results;

// Output classes.
enum : unsigned char {
    OUT_RESULT = 0,
    OUT_TEXT = 1,
    OUT_TEXT2 = 2,
    OUT_ERROR = 3,
    OUT_COMMAND = 4,
};

// Quiet levels set by `quietly` and `capture`.
enum : unsigned char { OUT_QUIETLY = 3, OUT_CAPTURE = 5 };

// True when a print of the current class would be shown.
inline bool out_shown() { return out_class >= out_quiet; }

int out_applyclass();
int out_text(std::string_view text);
int out_textraw(std::string_view text);
int out_qtx(std::string_view text);
int out_space();
int out_spaces(int n);
int out_repeat(char c, int n);
int out_char(char c);
int out_nl();
int out_textpad(std::string_view text, int n);
int out_vbar();
int out_sepline(int helpformat);
int out_hilite(int helpformat, std::string_view text);
int out_fmtbuf();
int out_err(std::string_view text);
int out_reset();
int out_flush();
int out_prompt(std::string_view text);
int out_echo(std::string_view text);
int out_waitmore();

// Status bar (console form: the text is kept in out_state.status).  A null text
// shows the current directory.
void out_status(const char* text);
void out_statusadd(const char* text);
void out_statusline(const char* text);
void out_statusreset();

// Makes the Results context (terminal sink, settings linesize/pagesize/more)
// and points qtx_current and qtx_results at it, when not done yet.  The print
// routines call it themselves when no context exists.  Returns false when the
// context cannot be made.
bool out_init();
// Flushes and closes the Results context (exit).
void out_shutdown();
// The console terminal's column after the unfinished line it shows (the
// prompt), where typed text begins; 0 when standard output is no terminal.
int out_termcolumn();

// Saves the shared formatting buffer out_buf and restores it when it goes out
// of scope (routines that format into a caller's buffer leave out_buf as it was).
class out_bufguard {
public:
    out_bufguard();
    ~out_bufguard();
    out_bufguard(const out_bufguard&) = delete;
    out_bufguard& operator=(const out_bufguard&) = delete;

private:
    char saved_[512];
};

// Saves out_class and out_quiet and restores both when it goes out of scope.
class out_classguard {
public:
    out_classguard() : cls_(out_class), quiet_(out_quiet) {}
    // Puts class cls in force for the scope.
    explicit out_classguard(unsigned char cls) : out_classguard() { out_class = cls; }
    ~out_classguard()
    {
        out_class = cls_;
        out_quiet = quiet_;
    }
    out_classguard(const out_classguard&) = delete;
    out_classguard& operator=(const out_classguard&) = delete;

private:
    unsigned char cls_, quiet_;
};

// Saves out_class alone and restores it when it goes out of scope; a quiet
// level set meanwhile stays (the code inside may run a whole command).
class out_classkeep {
public:
    out_classkeep() : cls_(out_class) {}
    // Puts class cls in force for the scope.
    explicit out_classkeep(unsigned char cls) : out_classkeep() { out_class = cls; }
    ~out_classkeep() { out_class = cls_; }
    out_classkeep(const out_classkeep&) = delete;
    out_classkeep& operator=(const out_classkeep&) = delete;

private:
    unsigned char cls_;
};

// Test helper: while alive, everything printed through the print API is
// rendered into a private context whose lines are collected as plain text
// (line-drawing characters shown as "-", "|" and "+").  The previous current
// context is restored on destruction.  Quiet level and class are not touched.
class out_capture {
public:
    explicit out_capture(int linesize = 79);
    ~out_capture();
    out_capture(const out_capture&) = delete;
    out_capture& operator=(const out_capture&) = delete;

    // Finished lines, each followed by "\n", then the unfinished line (if any)
    // without a newline.
    std::string text();
    // Finished lines only.
    const std::vector<std::string>& lines() const { return lines_; }
    // Forgets what was captured so far.
    void clear();
    qtx_context* context() const { return ctx_; }

private:
    static int sink(void* user, const struct qtx_line* line, int code);
    qtx_context* ctx_ = nullptr;
    qtx_context* saved_ = nullptr;
    std::vector<std::string> lines_;
    std::string partial_;
};

// While alive, the lines printed are already on the terminal screen: the
// console line reader wraps its echo of a line typed at a terminal in one, so
// that the echo reaches the logs but is not shown a second time.  The console
// sink honours it only when standard input and output are both terminals.
class out_onscreenguard {
public:
    out_onscreenguard() : saved_(out_state.echo_onscreen) { out_state.echo_onscreen = true; }
    ~out_onscreenguard() { out_state.echo_onscreen = saved_; }
    out_onscreenguard(const out_onscreenguard&) = delete;
    out_onscreenguard& operator=(const out_onscreenguard&) = delete;

private:
    bool saved_;
};

// ---------------------------------------------------------------------------
// The output kit every module prints through.

// n blanks (none when n <= 0), for laying out aligned columns.
inline std::string out_blanks(int n) { return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string(); }
// Whole number v right-justified in `width` columns (wider when it needs more).
inline std::string out_rjust(long long v, int width)
{
    const std::string s = std::to_string(v);
    return out_blanks(width - static_cast<int>(s.size())) + s;
}
// The columns a right-justified column of whole numbers laid out `width`
// wide must gain so that each of `values` keeps a blank ahead of it, apart
// from the figure before it: 0 while every one is narrower than the column,
// so tables of small numbers keep their layout.
inline int out_colextra(int width, std::initializer_list<long long> values)
{
    int need = 0;
    for (const long long v : values)
        need = std::max(need, static_cast<int>(std::to_string(v).size()) + 1);
    return need > width ? need - width : 0;
}
// Plain text in output class cls; the class stays in force for the prints
// that follow.  Returns the pending Break.
inline int out_textin(unsigned char cls, std::string_view text)
{
    out_class = cls;
    return out_text(text);
}
// qtx markup in output class cls, the class's style applied first.
inline int out_qtxin(unsigned char cls, std::string_view text)
{
    out_class = cls;
    out_applyclass();
    return out_qtx(text);
}
// qtx markup in output class cls with the style in force left alone (the
// markup sets its own).
inline int out_markupin(unsigned char cls, std::string_view text)
{
    out_class = cls;
    return out_qtx(text);
}
// Puts output class cls in force and applies its style, for the prints that
// follow.  Returns the pending Break.
inline int out_applyclass(unsigned char cls)
{
    out_class = cls;
    return out_applyclass();
}
// A new line in output class cls (the class stays in force).
inline int out_nlin(unsigned char cls)
{
    out_class = cls;
    return out_nl();
}
// n blanks in output class cls (the class stays in force).
inline int out_spacesin(unsigned char cls, int n)
{
    out_class = cls;
    return out_spaces(n);
}
// The shared formatting buffer out_buf in output class cls (the class stays
// in force).
inline int out_fmtbufin(unsigned char cls)
{
    out_class = cls;
    return out_fmtbuf();
}
// out_flush in output class cls (the class stays in force).
inline int out_flushin(unsigned char cls)
{
    out_class = cls;
    return out_flush();
}
// Text in the error class, the class in force put back; returns the pending
// Break.
inline int out_errline(std::string_view text)
{
    out_classguard keep;
    return out_textin(OUT_ERROR, text);
}
// Text in the error class, the class in force put back; returns code.
inline int out_errline(std::string_view text, int code)
{
    out_classguard keep;
    out_textin(OUT_ERROR, text);
    return code;
}
// qtx markup in the error class, its style applied first, the class in
// force put back; returns code.
inline int out_errqtx(std::string_view text, int code)
{
    out_classguard keep;
    out_qtxin(OUT_ERROR, text);
    return code;
}

// ---------------------------------------------------------------------------
// The log and the command log kept by the `log` and `cmdlog` commands.
struct log_state_t {
    // the log: descriptor (-1 closed), absolute name, kind, on or paused
    int log_fd = -1;
    char log_name[500] = {};
    bool log_text = false;  // text log, else qtx markup log
    bool log_on = false;
    int log_hold = 0;  // the file layer's marks that the files are held open
    int cmdlog_hold = 0;
    // the command log
    int cmdlog_fd = -1;
    char cmdlog_name[500] = {};
    bool cmdlog_on = false;
    bool cmdlog_writable = false;  // cleared for good when a write fails
    // the Results window's status-bar fields (console form: kept here)
    std::string status_log;     // "log on (qtx)", "log off (text)", or empty
    std::string status_cmdlog;  // "cmdlog on", "cmdlog off", or empty
};
extern log_state_t log_state;

// The kinds and flags of log_translate (zanto/output_cmd/logs.h).
enum : int { LOG_TR_TEXT = 0, LOG_TR_TEX = 1, LOG_TR_HTML = 2, LOG_TR_WEBHTML = 3 };
enum : unsigned {
    LOG_TR_REPLACE = 1,
    LOG_TR_BOOK = 2,
    LOG_TR_YEBF = 4,
    LOG_TR_WHBF = 8,
    LOG_TR_LINKS = 16,
};
