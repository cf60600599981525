// The terminal line editor: the console form of the Command window.
//
// From the first prompt on, the terminal is in key mode (no echo, no line
// editing of its own; Ctrl-C still raises the interrupt signal, a Break) and
// its bytes come here.  While the line reader waits at the prompt they are
// decoded into keys (escape sequences of the arrow, page and function keys,
// UTF-8 characters), the keys act on the command line by the Command
// window's rules (command_line.cpp), and the line is drawn after the prompt.
// Enter moves the line and a carriage return into the keyboard queue, from
// which the line reader takes it.  During a --more-- wait a typed character
// goes straight into the queue.  Bytes typed while a command runs wait here,
// in order, for the next prompt, which shows them.  The terminal gets its
// own modes back at exit (and whenever the platform layer hands it to
// another program).
//
// Every wait is the window layer's pump; the terminal is in its poll set.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "command_line.h"
#include "zanto/platform/break.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/platform/plat_locale.h"
#include "zanto/pal/pal.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"

namespace {

// ---- Keys ----------------------------------------------------------------------------------------

enum class kc {
    text,
    enter,
    tab,
    backspace,
    del,
    left,
    right,
    home,
    end,
    up,
    down,
    pgup,
    pgdn,
    esc,
    fkey,
    cut_to_end,
    cut_to_start,
    brk,
    ctrl_d,
    recall,
    ignore
};

struct key {
    kc code = kc::ignore;
    std::string bytes;  // the character of kc::text (UTF-8)
    int fn = 0;         // function key number
    bool shift = false;
    int single = -1;  // the byte when the key is one byte (the --more-- wait takes it)
};

// An Escape alone is the Esc key once this long has passed without the rest
// of a sequence; so is a character cut short.
constexpr unsigned ESCAPE_WAIT_MS = 30;

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The key of a one-byte code.
key control_key(unsigned char b)
{
    key k;
    k.single = b;
    switch (b) {
    case 13:
    case 10: k.code = kc::enter; break;
    case 9: k.code = kc::tab; break;
    case 8:
    case 127: k.code = kc::backspace; break;
    case 1: k.code = kc::home; break;           // Ctrl-A
    case 5: k.code = kc::end; break;            // Ctrl-E
    case 11: k.code = kc::cut_to_end; break;    // Ctrl-K
    case 21: k.code = kc::cut_to_start; break;  // Ctrl-U
    case 3: k.code = kc::brk; break;            // Ctrl-C
    case 4: k.code = kc::ctrl_d; break;
    case 18: k.code = kc::recall; break;  // Ctrl-R
    case 27: k.code = kc::esc; break;
    default: k.code = kc::ignore; break;
    }
    return k;
}

// The key of a CSI sequence (ESC "[" parameters final).
key csi_key(const std::string& params, char final)
{
    key k;
    int p1 = 0, p2 = 0;
    const std::size_t semi = params.find(';');
    std::sscanf(params.c_str(), "%d", &p1);
    if (semi != std::string::npos)
        std::sscanf(params.c_str() + semi + 1, "%d", &p2);
    k.shift = p2 > 1 && ((p2 - 1) & 1);
    switch (final) {
    case 'A': k.code = kc::up; return k;
    case 'B': k.code = kc::down; return k;
    case 'C': k.code = kc::right; return k;
    case 'D': k.code = kc::left; return k;
    case 'H': k.code = kc::home; return k;
    case 'F': k.code = kc::end; return k;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        k.code = kc::fkey;
        k.fn = final - 'P' + 1;
        return k;
    case '~':
        switch (p1) {
        case 1:
        case 7: k.code = kc::home; return k;
        case 4:
        case 8: k.code = kc::end; return k;
        case 3: k.code = kc::del; return k;
        case 5: k.code = kc::pgup; return k;
        case 6: k.code = kc::pgdn; return k;
        default: break;
        }
        // F1-F5 as 11-15, F6-F10 as 17-21, F11 and F12 as 23 and 24.
        if (p1 >= 11 && p1 <= 15)
            k.fn = p1 - 10;
        else if (p1 >= 17 && p1 <= 21)
            k.fn = p1 - 11;
        else if (p1 == 23 || p1 == 24)
            k.fn = p1 - 12;
        k.code = k.fn ? kc::fkey : kc::ignore;
        return k;
    default: k.code = kc::ignore; return k;
    }
}

// The key of an SS3 sequence (ESC "O" final).
key ss3_key(char final)
{
    key k;
    switch (final) {
    case 'A': k.code = kc::up; break;
    case 'B': k.code = kc::down; break;
    case 'C': k.code = kc::right; break;
    case 'D': k.code = kc::left; break;
    case 'H': k.code = kc::home; break;
    case 'F': k.code = kc::end; break;
    case 'M':
        k.code = kc::enter;
        k.single = 13;
        break;  // Enter of the keypad
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        k.code = kc::fkey;
        k.fn = final - 'P' + 1;
        break;
    default: k.code = kc::ignore; break;
    }
    return k;
}

// Takes the next key from the front of the bytes.  False when the bytes end
// inside a key and more may come; with `final` what is there is taken as it
// stands (an Escape alone is the Esc key).
bool take_key(std::string& in, key& k, bool final)
{
    if (in.empty())
        return false;
    const unsigned char b = static_cast<unsigned char>(in[0]);
    if (b == 27) {
        if (in.size() < 2) {
            if (!final)
                return false;
            in.erase(0, 1);
            k = control_key(27);
            return true;
        }
        const char c = in[1];
        if (c == '[' || c == 'O') {
            // Parameters (digits, ";"), then the final byte; "ESC [ [ A" to
            // "E" are F1 to F5 of the Linux console.
            std::size_t i = 2;
            if (c == '[' && i < in.size() && in[i] == '[') {
                if (i + 1 >= in.size()) {
                    if (!final)
                        return false;
                    in.erase(0, in.size());
                    k = key{};
                    return true;
                }
                const char f = in[i + 1];
                in.erase(0, i + 2);
                k = key{};
                if (f >= 'A' && f <= 'E') {
                    k.code = kc::fkey;
                    k.fn = f - 'A' + 1;
                }
                return true;
            }
            while (i < in.size() && i < 20 && ((in[i] >= '0' && in[i] <= '9') || in[i] == ';'))
                ++i;
            if (i >= in.size()) {
                if (!final)
                    return false;
                in.erase(0, in.size());  // a sequence cut short: dropped
                k = key{};
                return true;
            }
            const unsigned char f = static_cast<unsigned char>(in[i]);
            const std::string params = in.substr(2, i - 2);
            in.erase(0, i + 1);
            if (f < 0x40 || f > 0x7E) {
                k = key{};  // not a sequence the editor knows
                return true;
            }
            k = c == '[' ? csi_key(params, static_cast<char>(f)) : ss3_key(static_cast<char>(f));
            return true;
        }
        if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F) {
            // Alt and a key: not one the command line has.
            in.erase(0, 2);
            k = key{};
            return true;
        }
        in.erase(0, 1);
        k = control_key(27);
        return true;
    }
    if (b < 32 || b == 127) {
        in.erase(0, 1);
        k = control_key(b);
        return true;
    }
    // A character: one byte, or a UTF-8 sequence of two to four.
    std::size_t need = 1;
    if (b >= 0xF0 && b < 0xF8)
        need = 4;
    else if (b >= 0xE0)
        need = 3;
    else if (b >= 0xC0)
        need = 2;
    std::size_t have = 1;
    while (have < need && have < in.size() && continuation(static_cast<unsigned char>(in[have])))
        ++have;
    if (have < need && have == in.size() && !final)
        return false;
    k = key{};
    k.code = kc::text;
    k.bytes = in.substr(0, have);
    k.single = b;
    in.erase(0, have);
    return true;
}

// ---- Columns -------------------------------------------------------------------------------------

// One character of the line as the terminal shows it.
struct shown_char {
    std::size_t offset;  // in the line
    std::size_t length;  // bytes in the line
    std::string text;    // what is written
    int width;           // columns
};

unsigned decode(const std::string& s, std::size_t at, std::size_t len)
{
    const unsigned char b = static_cast<unsigned char>(s[at]);
    unsigned cp = len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t i = 1; i < len; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    return cp;
}

// Columns of a code point: combining marks none, East Asian wide forms two.
int columns_of(unsigned cp)
{
    if ((cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0xFE00 && cp <= 0xFE0F))
        return 0;
    if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
        (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
        (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) || (cp >= 0x1F900 && cp <= 0x1F9FF) ||
        (cp >= 0x20000 && cp <= 0x3FFFD))
        return 2;
    return 1;
}

// The line split into shown characters: control bytes and broken UTF-8 as "?".
std::vector<shown_char> shown_chars(const std::string& s)
{
    std::vector<shown_char> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        std::size_t len = 1;
        if (b >= 0xF0 && b < 0xF8)
            len = 4;
        else if (b >= 0xE0 && b < 0xF0)
            len = 3;
        else if (b >= 0xC0 && b < 0xE0)
            len = 2;
        bool whole = i + len <= s.size();
        for (std::size_t j = 1; whole && j < len; ++j)
            whole = continuation(static_cast<unsigned char>(s[i + j]));
        if (b < 32 || b == 127 || (b >= 0x80 && b < 0xC0) || b >= 0xF8 || !whole) {
            out.push_back({i, 1, "?", 1});
            ++i;
            continue;
        }
        const int w = len == 1 ? 1 : columns_of(decode(s, i, len));
        out.push_back({i, len, s.substr(i, len), w});
        i += len;
    }
    return out;
}

// ---- The editor --------------------------------------------------------------------------------------

enum class mode { idle, edit, more };

struct editor_t {
    std::string in;  // bytes read from the terminal, not yet taken
    mode m = mode::idle;
    term_result result = term_result::keys;
    bool done = false;               // the wait of this session has its answer
    bool waiting_since_set = false;  // the bytes end inside a key
    std::uint32_t waiting_since = 0;
    std::size_t hscroll = 0;  // the first character shown, when the line is wider than the terminal
    bool dirty = false;       // the line changed since it was drawn
};
editor_t ed;

void write_out(const std::string& s)
{
    if (!s.empty())
        plat_write(1, s.data(), s.size());
}

std::string move_right(int n)
{
    if (n <= 0)
        return {};
    char buf[24];
    std::snprintf(buf, sizeof buf, "\x1b[%dC", n);
    return buf;
}

// Draws the line after the prompt.  A line wider than the room left on the
// terminal's row scrolls sideways so that the caret stays in view.
void draw()
{
    const int start = out_termcolumn();
    int cols = plat_term_columns();
    if (cols <= 0)
        cols = 80;
    int room = cols - start - 1;  // the last column stays free: no wrap
    if (room < 1)
        room = 1;
    const auto chars = shown_chars(cmdline.text);
    std::size_t caret_index = chars.size();
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (chars[i].offset >= cmdline.caret) {
            caret_index = i;
            break;
        }
    auto width = [&](std::size_t from, std::size_t to) {
        int w = 0;
        for (std::size_t i = from; i < to; ++i)
            w += chars[i].width;
        return w;
    };
    if (width(0, chars.size()) < room) {
        ed.hscroll = 0;
    } else {
        if (ed.hscroll > caret_index)
            ed.hscroll = caret_index;
        while (ed.hscroll < caret_index && width(ed.hscroll, caret_index) >= room)
            ++ed.hscroll;
    }
    std::string s = "\r" + move_right(start);
    int used = 0;
    for (std::size_t i = ed.hscroll; i < chars.size(); ++i) {
        if (used + chars[i].width > room)
            break;
        s += chars[i].text;
        used += chars[i].width;
    }
    s += "\x1b[K\r" + move_right(start + width(ed.hscroll, caret_index));
    write_out(s);
}

// The line as it ends: all of it (the terminal wraps a long one), then a new
// line.  The echo of the line reader is then already on the screen.
void draw_final()
{
    const int start = out_termcolumn();
    std::string s = "\r" + move_right(start);
    for (const auto& c : shown_chars(cmdline.text))
        s += c.text;
    s += "\x1b[K\r\n";
    write_out(s);
    ed.hscroll = 0;
}

// Takes the line off the screen, leaving the prompt.
void erase_line() { write_out("\r" + move_right(out_termcolumn()) + "\x1b[K"); }

void finish(term_result r)
{
    ed.result = r;
    ed.done = true;
}

// One key at the prompt.
void edit_key(const key& k)
{
    switch (k.code) {
    case kc::text: cmdline_insert(k.bytes); break;
    case kc::enter:
        draw_final();
        cmdline_submit();
        finish(term_result::submitted);
        return;
    case kc::tab: {
        bool refused = false;
        const std::string add = plat_latin1toutf8(cmdw_completion(cmdline.text, cmdline.caret, refused));
        if (refused)
            con_beep();
        else if (!add.empty())
            cmdline_insert(add);
        break;
    }
    case kc::backspace: cmdline_backspace(); break;
    case kc::del: cmdline_delete(); break;
    case kc::left: cmdline_left(); break;
    case kc::right: cmdline_right(); break;
    case kc::home: cmdline.caret = 0; break;
    case kc::end: cmdline.caret = cmdline.text.size(); break;
    case kc::cut_to_end: cmdline.text.erase(cmdline.caret); break;
    case kc::cut_to_start:
        cmdline.text.erase(0, cmdline.caret);
        cmdline.caret = 0;
        break;
    case kc::up:
    case kc::pgup:
    case kc::recall:
        if (k.shift)
            return;  // Shift scrolls the Results window: the terminal's own
        cmdline_recall(+1);
        break;
    case kc::down:
    case kc::pgdn:
        if (k.shift)
            return;
        cmdline_recall(-1);
        break;
    case kc::esc: cmdline_settext(""); break;
    case kc::fkey: {
        if (k.fn < 1 || k.fn > 9)
            return;  // F10 and above have no macro here
        std::string text = plat_latin1toutf8(cmdw_fkeytext(k.fn));
        if (!text.empty() && text.back() == '\r') {
            // A macro ending in ";" runs the whole line at once.
            text.pop_back();
            cmdline_insert(text);
            draw_final();
            cmdline_submit();
            finish(term_result::submitted);
            return;
        }
        cmdline_insert(text);
        break;
    }
    case kc::brk:
        // The line is dropped; the reader says so and prompts afresh.
        draw_final();
        cmdline_settext("");
        cmdline.recall = -1;
        finish(term_result::brk);
        return;
    case kc::ctrl_d:
        if (cmdline.text.empty()) {
            // On an empty line: exit, as typed (refused while data would be lost).
            cmdline_settext("exit");
            draw_final();
            cmdline_submit();
            finish(term_result::submitted);
            return;
        }
        cmdline_delete();
        break;
    case kc::ignore: return;
    }
    ed.dirty = true;
}

// One key at --more--: a character goes into the queue and ends the wait.
void more_key(const key& k)
{
    if (k.single < 0)
        return;  // the arrow and function keys answer nothing
    con_pushkey(k.code == kc::enter ? 13 : k.single);
    ed.done = true;
}

// Takes the keys of the bytes read so far while a wait is on; the line is
// drawn once for all of them (a paste is many keys).
void process(bool final)
{
    while (ed.m != mode::idle && !ed.done) {
        key k;
        if (!take_key(ed.in, k, final)) {
            if (!ed.in.empty() && !ed.waiting_since_set) {
                ed.waiting_since_set = true;
                ed.waiting_since = pal_ticks();
            }
            break;
        }
        ed.waiting_since_set = false;
        if (ed.m == mode::edit)
            edit_key(k);
        else
            more_key(k);
    }
    if (ed.dirty && ed.m == mode::edit && !ed.done)
        draw();
    ed.dirty = false;
}

}  // namespace

bool term_editor_usable()
{
    if (con_terminalended() || interp_state.batch || !plat_isatty(0) || !plat_isatty(1))
        return false;
    // A terminal that cannot move its cursor keeps its own line editing.
    const char* term = plat_getenv("TERM");
    return term && *term && std::string(term) != "dumb";
}

bool term_takes_bytes() { return term_editor_usable(); }

std::size_t term_room()
{
    const std::size_t cap = mac_conslen();
    return ed.in.size() < cap ? cap - ed.in.size() : 0;
}

void term_feed(const unsigned char* bytes, std::size_t n)
{
    if (n == 0)
        ed.in += '\x04';  // Ctrl-D on a line of the terminal's own editing
    else
        ed.in.append(reinterpret_cast<const char*>(bytes), n);
    process(false);
}

int term_waitms()
{
    if (ed.m == mode::idle || !ed.waiting_since_set)
        return -1;
    const std::uint32_t passed = pal_ticks() - ed.waiting_since;
    return passed >= ESCAPE_WAIT_MS ? 0 : static_cast<int>(ESCAPE_WAIT_MS - passed);
}

void term_tick()
{
    if (ed.m == mode::idle || !ed.waiting_since_set)
        return;
    if (pal_ticks() - ed.waiting_since < ESCAPE_WAIT_MS)
        return;
    ed.waiting_since_set = false;
    process(true);
}

bool term_typedahead() { return !ed.in.empty() || !cmdline.text.empty(); }

term_result term_editline(const std::string& partial)
{
    if (!plat_term_keymode())
        return term_result::unavailable;
    ed.m = mode::edit;
    ed.done = false;
    ed.result = term_result::keys;
    ed.waiting_since_set = false;
    // A line submitted since the last prompt: recall starts again at the newest.
    if (cmdline.submitted) {
        cmdline.recall = -1;
        cmdline.submitted = false;
    }
    if (!partial.empty()) {
        // Typed ahead into the queue, in the system's bytes: shown in UTF-8.
        const std::string shown = plat_latin1toutf8(partial);
        cmdline.text.insert(0, shown);
        cmdline.caret += shown.size();
    }
    ed.hscroll = 0;
    draw();
    process(false);
    const bool was_waiting = con_waiting;
    con_waiting = true;
    // A Break still pending from the command before is not one asked for at
    // this prompt.  At the interpreter's own prompt nothing runs that it
    // could stop (the interpreter clears it before the next command anyway),
    // so it is cleared, and Ctrl-C works here at once; a line read for a
    // running command leaves it to that command.
    if (break_rc != 0 && !interp_state.busy)
        brk_clear();
    const bool stale_break = break_rc != 0;
    while (!ed.done) {
        if (brk_terminate) {
            // The process is to end: no more lines.
            draw_final();
            finish(term_result::ended);
            break;
        }
        if (con_keypending()) {
            // A command pushed meanwhile runs first; the line waits for the next prompt.
            erase_line();
            finish(term_result::keys);
            break;
        }
        if (break_rc && !stale_break) {
            // A Break at the prompt drops the line, as Ctrl-C does.
            brk_clear();
            draw_final();
            cmdline_settext("");
            cmdline.recall = -1;
            finish(term_result::brk);
            break;
        }
        if (con_terminalended()) {
            draw_final();
            finish(term_result::ended);
            break;
        }
        con_watchterminal();
        pal_msg msg;
        if (pal_peekmessage(msg, 0, PM_REMOVE)) {
            win_state.last_wparam = static_cast<int>(msg.wparam);
            if (msg.message != WM_QUIT)
                con_dispatchmsg(msg);
        } else {
            pal_pump(term_waitms());
        }
        term_tick();
    }
    con_waiting = was_waiting;
    ed.m = mode::idle;
    ed.done = false;
    return ed.result;
}

int term_onekey(const std::function<int()>& wait)
{
    // No wait while something is typed or queued: it answers for itself.
    if (ed.m != mode::idle || term_typedahead() || con_keypending() || win_modalstate == 1)
        return ' ';
    // Without the line editor (a terminal that cannot move its cursor) key
    // mode is for this wait alone.
    const bool keyed = plat_term_inkeymode();
    if (!plat_term_keymode())
        return ' ';
    ed.m = mode::more;
    ed.done = false;
    ed.waiting_since_set = false;
    process(false);
    const int answer = wait();
    ed.m = mode::idle;
    ed.done = false;
    if (!keyed)
        plat_term_restore();
    return answer;
}

int term_morekey() { return term_onekey(con_getkeymore); }
