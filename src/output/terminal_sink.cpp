// The console form of the Results window: a line sink that writes rendered
// lines to standard output, with ANSI styles when it is a terminal, and waits
// for one key at the --more-- prompt when both ends are terminals (the front
// end's wait, in its pump).  Standard output gets the text in the terminal's
// encoding: a terminal, and any standard output under a UTF-8 locale, gets
// the Latin-1 letters as UTF-8 (the log file keeps the program's own bytes).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "file_writers.h"
#include "qtx_impl.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/platform/plat_locale.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

namespace {

struct terminal_state {
    int shown = 0;     // characters of the current line already written
    std::string last;  // text of the partial line already written
    bool tty_out = false;
    bool tty_in = false;
    bool utf8 = false;  // standard output takes UTF-8 (a terminal, or a UTF-8 locale)
    std::string held;   // bulk output for a standard output that is no terminal
};
terminal_state term;

constexpr std::size_t held_max = 65536;

// What is held goes out: during bulk output through standard output's own
// writer, else at once after what that writer still holds.
void write_held()
{
    if (out_bulkdepth > 0 && !term.held.empty()) {
        if (fw_active(1)) {
            fw_write(1, fw_take(term.held), false);
            return;
        }
        fw_start(1);  // this first block at once, the next ones by the writer
    } else if (fw_active(1)) {
        fw_finish(1);
    }
    if (!term.held.empty())
        plat_write(1, term.held.data(), term.held.size());
    term.held.clear();
}

void emit(const std::string& s)
{
    if (s.empty())
        return;
    if (out_bulkdepth > 0 && !term.tty_out) {
        term.held += s;
        if (term.held.size() >= held_max)
            write_held();
        return;
    }
    write_held();
    plat_write(1, s.data(), s.size());
}

std::string ansi_for(std::uint8_t style)
{
    std::string a = "\x1b[0";
    switch (style & QTX_CLASSMASK) {
    case QTX_RESULT: a += ";1"; break;
    case QTX_ERROR: a += ";31"; break;
    case QTX_LINK: a += ";34;4"; break;
    case QTX_HILITE: a += ";1"; break;
    default: break;
    }
    if (style & QTX_BOLD)
        a += ";1";
    if (style & QTX_ITALIC)
        a += ";3";
    if (style & QTX_UNDERLINE)
        a += ";4";
    a += "m";
    return a;
}

// One byte of text in UTF-8: a Latin-1 letter as its two bytes; a byte of
// another character set, and on a terminal a control character, as "?".
void put_char(std::string& out, unsigned char b, bool controls = false)
{
    if (b >= 0xA0 && settings.charset == 1) {
        out += static_cast<char>(0xC0 | (b >> 6));
        out += static_cast<char>(0x80 | (b & 0x3F));
    } else if ((b < 32 && !controls) || b >= 0x80) {
        out += '?';
    } else {
        out += static_cast<char>(b);
    }
}

// Text of a record from column `from`, with styles on a terminal, added to out.
void render_into(std::string& out, const qtx_line* line, int from)
{
    int n = qtx_line_textlen(line);
    if (n > 255)
        n = 255;
    char text[260];
    std::memcpy(text, qtx_line_text(line), n);
    text[n] = 0;
    const unsigned char* runs = qtx_line_runs(line);
    if (qtx_hasbox(runs))
        qtx_asciibox(runs, text);
    if (!term.tty_out) {
        if (from >= n)
            return;
        // ASCII text is the same in UTF-8: copied at once.
        bool ascii = true;
        for (int i = from; i < n && ascii; ++i)
            ascii = static_cast<unsigned char>(text[i]) < 0x80;
        if (!term.utf8 || ascii) {
            out.append(text + from, static_cast<std::size_t>(n - from));
            return;
        }
        for (int i = from; i < n; ++i)
            put_char(out, static_cast<unsigned char>(text[i]), true);
        return;
    }
    int col = 0;
    bool styled = false;
    while (col < n) {
        std::uint8_t st = 0;
        int end = qtx_styleat(runs, col, &st);
        if (end <= col)
            end = n;
        int a = col > from ? col : from;
        if (a < end) {
            bool plain =
                (st & ~QTX_LINEDRAW) == QTX_TEXT || (st & ~QTX_LINEDRAW) == 0 || (st & ~QTX_LINEDRAW) == QTX_INPUT;
            if (!plain)
                out += ansi_for(st);
            else if (styled)
                out += "\x1b[0m";
            styled = styled || !plain;
            for (int i = a; i < end; ++i)
                put_char(out, static_cast<unsigned char>(text[i]));
        }
        col = end;
    }
    if (styled)
        out += "\x1b[0m";
}

std::string render(const qtx_line* line, int from)
{
    std::string out;
    render_into(out, line, from);
    return out;
}

// Writes the part of the line not shown yet.
void write_line(const qtx_line* line, bool finished)
{
    const std::string_view text(qtx_line_text(line), static_cast<std::size_t>(qtx_line_textlen(line)));
    int from = term.shown;
    if (from > 0 && text.compare(0, term.last.size(), term.last) != 0) {
        emit("\n");  // the shown part changed: start afresh
        from = 0;
    }
    static std::string s;  // kept with its capacity from line to line
    s.clear();
    render_into(s, line, from);
    if (finished) {
        s += "\n";
        term.shown = 0;
        term.last.clear();
    } else {
        term.shown = static_cast<int>(text.size());
        term.last = text;
    }
    emit(s);
}

// The quick entry for a finished line of plain text: what write_line writes
// for it when standard output is no terminal and no partial line is shown
// (the text as it is, then a newline).  A terminal wants styles and a UTF-8
// output its own bytes for non-ASCII text: those lines come as records.
bool terminal_plainline(void*, const char* text, int len)
{
    if (term.tty_out || term.shown > 0)
        return false;
    if (term.utf8) {
        // Any high bit, eight bytes at a time.
        std::uint64_t high = 0;
        int i = 0;
        for (; i + 8 <= len; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, text + i, 8);
            high |= w;
        }
        high &= 0x8080808080808080ull;
        for (; i < len; ++i)
            high |= static_cast<unsigned char>(text[i]) & 0x80u;
        if (high)
            return false;
    }
    term.last.clear();
    if (out_bulkdepth > 0) {
        term.held.append(text, static_cast<std::size_t>(len));
        term.held += '\n';
        if (term.held.size() >= held_max)
            write_held();
    } else {
        static std::string s;
        s.assign(text, static_cast<std::size_t>(len));
        s += '\n';
        emit(s);
    }
    brk_poll();
    return true;
}

// The run entry: lines the quick entry would take one by one (ASCII text
// only comes this way), taken whole.  Where the quick entry takes lines,
// standard output is no terminal: a --more-- pause waits for nothing.
bool terminal_plainblock(void*, const char* text, int len, int lines)
{
    if (term.tty_out || term.shown > 0)
        return false;
    if (len <= 0)
        return true;
    term.last.clear();
    if (out_bulkdepth > 0) {
        // Held up to held_max at a time, so that the blocks stay the size
        // the spare rooms have and no long run makes a room of its own.
        std::size_t left = static_cast<std::size_t>(len);
        while (left > 0) {
            const std::size_t k = std::min(left, held_max > term.held.size() ? held_max - term.held.size() : 1);
            term.held.append(text, k);
            text += k;
            left -= k;
            if (term.held.size() >= held_max)
                write_held();
        }
    } else {
        write_held();
        plat_write(1, text, static_cast<std::size_t>(len));
    }
    brk_poll(lines);
    return true;
}

// True when what is printed now is already on the screen: a line typed at
// the terminal, which the terminal echoed with its newline.
bool onscreen() { return out_state.echo_onscreen && term.tty_in && term.tty_out; }

// Takes note of a line (or partial line) that is on the screen already.
void note_shown(const qtx_line* line, bool finished)
{
    if (finished) {
        term.shown = 0;
        term.last.clear();
    } else {
        term.last.assign(qtx_line_text(line), static_cast<std::size_t>(qtx_line_textlen(line)));
        term.shown = static_cast<int>(term.last.size());
    }
}

int terminal_sink(void*, const qtx_line* line, int code)
{
    switch (code) {
    case QTX_SINK_LINE:
        if (line && onscreen())
            note_shown(line, true);
        else if (line)
            write_line(line, true);
        // Each line counts on the shared poll counter, as the Results window's does.
        brk_poll();
        return 0;
    case QTX_SINK_PARTIAL:
        if (line && onscreen())
            note_shown(line, false);
        else if (line)
            write_line(line, false);
        return 0;
    case QTX_SINK_MORE: {
        if (out_state.batch || !term.tty_in || !term.tty_out || !line)
            return ' ';
        if (term.shown > 0) {
            emit("\n");
            term.shown = 0;
            term.last.clear();
        }
        emit(render(line, 0));
        const int key = frontend_hooks.morekey ? frontend_hooks.morekey() : ' ';
        emit("\r\x1b[2K");
        return key;
    }
    default: return 0;
    }
}

}  // namespace

bool out_init()
{
    if (qtx_results) {
        if (!qtx_current)
            qtx_current = qtx_results;
        return true;
    }
    qtx_context* ctx = qtx_create();
    if (!ctx)
        return false;
    term.tty_out = plat_isatty(1);
    term.tty_in = plat_isatty(0);
    term.utf8 = term.tty_out || plat_localeutf8();
    qtx_setcallback(ctx, terminal_sink, nullptr);
    qtx_setplainsink(ctx, terminal_sink, terminal_plainline);
    qtx_setplainblock(ctx, terminal_sink, terminal_plainblock);
    qtx_setlinesize(ctx, settings.linesize);
    qtx_setpagelen(ctx, settings.pagesize);
    qtx_setmoreon(ctx, settings.more != 1);
    ctx->underline_opt = 1;  // titles and abbreviations underlined, as in the Results window
    qtx_results = ctx;
    if (!qtx_current)
        qtx_current = ctx;
    return true;
}

int out_termcolumn() { return term.tty_out ? term.shown : 0; }

void out_termflush() { write_held(); }

void out_shutdown()
{
    write_held();
    if (!qtx_results)
        return;
    qtx_flush(qtx_results);
    write_held();
    if (qtx_current == qtx_results)
        qtx_current = nullptr;
    qtx_close(qtx_results);
    qtx_results = nullptr;
}
