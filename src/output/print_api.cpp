// The print API: gating by output class and quiet level, class colours, and
// the hand-over of text to the current output context.
#include <cstring>
#include <string>

#include "qtx_impl.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/output/print.h"
#include "zanto/output/print_bulk.h"
#include "zanto/platform/settings.h"

// State shared by the functions below: the status text, and the flags by which a failed log write
// is noted and reported after a later print.
out_state_t out_state;

namespace {

// Sets up the output on first use. The result can still be null if out_init leaves no context, so
// callers test it and drop the text.
qtx_context* ctx_or_init()
{
    if (!qtx_current)
        out_init();
    return qtx_current;
}

// A suppressed print: counted for the input pump.
int suppressed()
{
    // The count is not set back here. break_rc is read after the pump, so a break code set while
    // input was pumped reaches the caller.
    if (++out_pollcount >= 5)
        con_pumpinput();
    return break_rc;
}

// Reports log writes that failed, once each, in the error class.
void report_logfail()
{
    // The message below is itself output and may meet another log failure; the reporting flag
    // keeps that from leading back in here.
    if (out_state.logfail_pending == 0 || out_state.logfail_reporting)
        return;
    out_state.logfail_reporting = true;
    // Cleared before the message is written, so that a failure during it stays noted for a later
    // report.
    out_state.logfail_pending = 0;
    out_classguard guard;
    out_quiet = 0;
    out_class = OUT_ERROR;
    if (qtx_context* c = ctx_or_init()) {
        qtx_applystyle(c, 4);
        qtx_writeplain(c, "error writing log file; output is no longer written to it\n");
        qtx_flush(c);
    }
    out_state.logfail_reporting = false;
}

// The common end of a print that was shown: the text is written first, then any log failure is
// reported, then the break code is returned.
int finish()
{
    if (out_state.logfail_pending)
        report_logfail();
    return break_rc;
}

// Text whose directives are interpreted; write_plain is for text in which a "{" must stay a "{".
void write_markup(std::string_view t)
{
    if (t.empty())
        return;
    if (qtx_context* c = ctx_or_init())
        qtx_write(c, t.data(), static_cast<int>(t.size()));
}

void write_plain(std::string_view t)
{
    if (t.empty())
        return;
    if (qtx_context* c = ctx_or_init())
        qtx_writeplain(c, t.data(), static_cast<int>(t.size()));
}

void apply_class()
{
    // Indexed by out_class, giving the style class to apply; output classes 1 and 2 share style 2.
    // Classes from 5 on leave the style as it is.
    static const int colour[5] = {1, 2, 2, 4, 5};
    if (out_class < 5) {
        if (qtx_context* c = ctx_or_init())
            qtx_applystyle(c, colour[out_class]);
    }
}

}  // namespace

int out_applyclass()
{
    if (!out_shown())
        return suppressed();
    apply_class();
    return break_rc;
}

// The class colour is applied anew for each print, as markup printed in between may have changed
// the style.
int out_text(std::string_view text)
{
    if (!out_shown())
        return suppressed();
    apply_class();
    write_plain(text);
    return finish();
}

// ends holds the offset at which each piece stops, so with 3 and 7 the pieces are bytes 0 to 2 and
// 3 to 6. done receives the number of pieces dealt with, also when a break cuts the work short.
int out_textpieces(std::string_view text, std::span<const int> ends, int* done)
{
    const int n = static_cast<int>(ends.size());
    int i = 0;
    if (!out_shown()) {
        // Each hidden piece counts as one suppressed print, so a long hidden list still lets input
        // be pumped and can be broken off.
        while (i < n) {
            ++i;
            if (suppressed())
                break;
        }
        *done = i;
        return break_rc;
    }
    while (i < n) {
        apply_class();
        qtx_context* c = ctx_or_init();
        const int begin = i > 0 ? ends[static_cast<std::size_t>(i - 1)] : 0;
        // The writer says how many pieces it took. Without a context one piece is passed over, so
        // the loop still comes to an end.
        i += c ? qtx_writeplainpieces(c, text.data(), begin, ends.data() + i, n - i) : 1;
        if (finish())
            break;
    }
    *done = i;
    return break_rc;
}

// Unlike out_text this keeps the style in effect instead of applying the class colour.
int out_textraw(std::string_view text)
{
    if (!out_shown())
        return suppressed();
    write_plain(text);
    return finish();
}

int out_qtx(std::string_view text)
{
    if (!out_shown())
        return suppressed();
    write_markup(text);
    return finish();
}

int out_space() { return out_text(" "); }

int out_spaces(int n) { return out_repeat(' ', n); }

int out_repeat(char c, int n)
{
    if (n <= 0)
        return break_rc;
    // Long runs go out one character at a time, so a break stops them midway; shorter ones are
    // sent as one string.
    if (n >= 510) {
        int rc = break_rc;
        char s[2] = {c, 0};
        for (int i = 0; i < n && rc == 0; ++i)
            rc = out_text(std::string_view(s, 1));
        return rc;
    }
    std::string s(static_cast<std::size_t>(n), c);
    // Only blanks may go through the markup path; another character, such as "{", could be read as
    // the start of a directive.
    return c == ' ' ? out_qtx(s) : out_text(s);
}

int out_char(char c)
{
    char s[1] = {c};
    return (c == '\n' || c == ' ') ? out_qtx(std::string_view(s, 1)) : out_text(std::string_view(s, 1));
}

int out_nl() { return out_qtx("\n"); }

int out_textpad(std::string_view text, int n)
{
    out_text(text);
    return out_spaces(n);
}

int out_vbar()
{
    out_applyclass();
    return out_qtx("{c |}");
}

int out_sepline(int helpformat)
{
    out_applyclass();
    return out_qtx(helpformat == 1 ? ".-\n" : "{.-}\n");
}

int out_hilite(int helpformat, std::string_view text)
{
    // In this form the text is itself markup and its directives take effect; between carets it is
    // written plain.
    if (helpformat > 1) {
        out_qtx("{hilite:");
        out_qtx(text);
        return out_qtx("}");
    }
    out_qtx("^");
    out_text(text);
    return out_qtx("^");
}

// Saves the whole formatting buffer and puts it back at the end of the scope, so code in between
// can format its own text without destroying the caller's.
out_bufguard::out_bufguard() { std::memcpy(saved_, out_buf, sizeof saved_); }
out_bufguard::~out_bufguard() { std::memcpy(out_buf, saved_, sizeof saved_); }

int out_fmtbuf()
{
    // Ends the text inside the buffer even if it was filled to the last byte, so strlen cannot run
    // past it.
    out_buf[sizeof out_buf - 1] = 0;
    return out_text(std::string_view(out_buf, std::strlen(out_buf)));
}

int out_err(std::string_view text)
{
    // The class is not restored: later prints stay in the error class until the caller changes it.
    out_class = OUT_ERROR;
    if (out_quiet <= 3) {
        if (qtx_context* c = ctx_or_init())
            qtx_sendheader(c);
    }
    return out_text(text);
}

int out_reset()
{
    if (!out_shown())
        return suppressed();
    if (qtx_context* c = ctx_or_init())
        qtx_sendheader(c);
    return break_rc;
}

int out_bulkdepth = 0;

// Keeps the context that was current at the start, so the destructor switches bulk off on that
// same one even if qtx_current has changed since.
out_bulkguard::out_bulkguard() : ctx_(qtx_current)
{
    ++out_bulkdepth;
    qtx_setbulk(ctx_, true);
}

out_bulkguard::~out_bulkguard()
{
    qtx_setbulk(ctx_, false);
    // Of nested guards only the outermost flushes the terminal.
    if (--out_bulkdepth == 0)
        out_termflush();
    if (out_state.logfail_pending)
        report_logfail();
}

int out_flush()
{
    if (!out_shown())
        return suppressed();
    if (qtx_context* c = ctx_or_init())
        qtx_flush(c);
    return finish();
}

int out_prompt(std::string_view text)
{
    // A hidden prompt returns 0 rather than the break code, and does not count as a suppressed
    // print.
    if (!out_shown())
        return 0;
    qtx_context* c = ctx_or_init();
    if (c)
        qtx_clearlinecount(c);
    int rc = out_text(text);
    if (c)
        qtx_clearlinecount(c);
    return rc;
}

int out_echo(std::string_view text)
{
    if (out_class < out_quiet)
        return 0;  // the caller's class decides
    qtx_context* c = ctx_or_init();
    if (c)
        qtx_clearlinecount(c);
    unsigned char saved = out_class;
    // The text is printed in the command class, but whether it appears was settled above with the
    // caller's class, which is put back afterwards.
    out_class = OUT_COMMAND;
    int rc = out_text(text);
    out_class = saved;
    if (c)
        qtx_clearlinecount(c);
    return rc;
}

int out_waitmore()
{
    qtx_context* c = ctx_or_init();
    return c ? qtx_more(c) : 0;
}

// ---- Status bar -------------------------------------------------------------

namespace {

void status_echo(const std::string& text, bool newline)
{
    // The status is echoed into the output only with one of the debug settings on and a quiet
    // level below 3.
    if (out_quiet >= 3 || !(settings.debug || settings.netdebug))
        return;
    unsigned char saved = out_class;
    out_class = OUT_TEXT;
    out_text(text);
    if (newline)
        out_qtx("\n");
    if (out_shown())
        out_flush();
    out_class = saved;
}

void status_cwd()
{
    std::string cwd;
    // If the directory cannot be read, the old status stays. The text is kept to 499 characters
    // here and in the functions below.
    if (win_getcwd(cwd))
        out_state.status = cwd.substr(0, 499);
}

}  // namespace

// A null text shows the working directory; an empty one clears the status without an echo.
void out_status(const char* text)
{
    if (!text) {
        status_cwd();
        return;
    }
    out_state.status = std::string(text).substr(0, 499);
    if (*text)
        status_echo(text, false);
}

void out_statusadd(const char* text)
{
    if (!text) {
        status_cwd();
        return;
    }
    if (!*text)
        return;
    // The limit applies to the joined text, so the end of the addition is what gets cut; the echo
    // still shows all of the addition.
    out_state.status = (out_state.status + text).substr(0, 499);
    status_echo(text, false);
}

void out_statusline(const char* text)
{
    if (!text) {
        status_cwd();
        return;
    }
    out_state.status = std::string(text).substr(0, 499);
    if (*text)
        status_echo(text, true);
}

void out_statusreset()
{
    status_cwd();
    if (out_quiet < 3 && (settings.debug || settings.netdebug)) {
        unsigned char saved = out_class;
        out_class = OUT_TEXT;
        out_qtx("\n");
        out_class = saved;
    }
}
