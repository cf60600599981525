// The keyboard queue `keyio`: a byte ring through which every interactive
// command reaches the interpreter.  The waits block in the window layer's
// pump; in the console its poll set holds the terminal (standard input).
// At a terminal its bytes go to the line editor, which pushes finished lines
// into the queue; from a pipe they go into the queue as they arrive, the
// characters of the terminal's encoding as the system's bytes (Latin-1).
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "zanto/platform/break.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/lex.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/data/command_record.h"
#include "zanto/platform/plat_child.h"
#include "zanto/platform/plat_locale.h"
#include "zanto/platform/platform.h"
#include "zanto/core/rc.h"

namespace {

struct keyio_t {
    std::vector<unsigned char> buf;                              // keyio_size bytes
    int head = 0;                                                // next byte to write
    int tail = 0;                                                // next byte to read
    bool morewait = false;                                       // a --more-- or attention wait is active
    bool moreclear = false;                                      // end the --more-- wait without a key
    bool eof_seen = false;                                       // standard input reached its end
    bool input_ended = false;                                    // and a wait found nothing left to read
    bool use_terminal = true;                                    // the terminal is a source of keys
    bool tty = false;                                            // standard input is a terminal
    bool paused = false;                                         // another program reads the terminal now
    int watch = 0;                                               // the terminal's entry in the poll set
    int utf8 = -1;                                               // the input is UTF-8 (-1 not known yet)
    plat_utf8reader reader;                                      // its characters into the system's bytes
    std::function<bool(const unsigned char*, std::size_t)> tap;  // takes terminal bytes first
};
keyio_t keyio;

int keyio_size() { return static_cast<int>(keyio.buf.size()); }

// Room left in the queue.
std::size_t keyio_room()
{
    if (keyio_size() == 0)
        return 0;
    const int used = (keyio.head - keyio.tail + keyio_size()) % keyio_size();
    return static_cast<std::size_t>(keyio_size() - 1 - used);
}

// What standard input sends is in the terminal's encoding: UTF-8 at a
// terminal (the line editor and the output take it so too) and under a
// UTF-8 locale; the system's bytes (Latin-1) otherwise.
void push_input(const unsigned char* bytes, std::size_t n)
{
    if (keyio.utf8 < 0)
        keyio.utf8 = keyio.tty || plat_localeutf8() ? 1 : 0;
    if (keyio.utf8 == 0) {
        for (std::size_t i = 0; i < n; ++i)
            con_pushkey(bytes[i]);
        return;
    }
    const std::string text =
        bytes ? keyio.reader.feed(std::string_view(reinterpret_cast<const char*>(bytes), n)) : keyio.reader.finish();
    for (const char c : text)
        con_pushkey(static_cast<unsigned char>(c));
}

// Moves what the terminal has typed into the queue (or to the tap, while a
// box on the terminal reads its answer).  No more is read than the queue
// can hold: the rest waits in the terminal until the queue has room again,
// so that a long script piped in loses nothing.
void terminal_ready(int fd, short revents)
{
    const bool editor = !keyio.tap && term_takes_bytes();
    // The queue keeps room for the bytes of a character cut by the last read.
    std::size_t room = keyio.tap ? 4096 : editor ? term_room() : keyio_room() > 4 ? keyio_room() - 4 : 0;
    if (room == 0) {
        pal_setfdevents(keyio.watch, 0);
        return;
    }
    unsigned char tmp[4096];
    if (room > sizeof tmp)
        room = sizeof tmp;
    const long n = (revents & (PAL_POLLIN | PAL_POLLHUP | PAL_POLLERR)) ? plat_read(fd, tmp, room) : -1;
    if (n == 0 && !(revents & (PAL_POLLHUP | PAL_POLLERR)) && keyio.tty) {
        // Ctrl-D on an empty line of a terminal that is still there: the
        // line editor takes it as a key; without it, it asks for `exit`.
        if (editor) {
            term_feed(nullptr, 0);
        } else if (!keyio.tap) {
            con_pushstr("exit");
            con_pushkey(13);
        }
        return;
    }
    if (n == 0 || (n < 0 && !plat_lasterr_interrupted() && (revents & (PAL_POLLHUP | PAL_POLLERR)))) {
        // What was read before the end is still to be run.
        if (!keyio.tap)
            push_input(nullptr, 0);
        keyio.eof_seen = true;
        pal_unwatchfd(keyio.watch);
        keyio.watch = 0;
        if (keyio.tap)
            keyio.tap(nullptr, 0);
        return;
    }
    if (n < 0)
        return;  // interrupted (a Break): the caller tests break_rc
    if (keyio.tap && keyio.tap(tmp, static_cast<std::size_t>(n)))
        return;
    if (editor) {
        term_feed(tmp, static_cast<std::size_t>(n));
        return;
    }
    push_input(tmp, static_cast<std::size_t>(n));
}

// The terminal joins the poll set the first time a wait needs it, and is
// listened to again whenever a wait finds the queue with room.
void watch_terminal()
{
    if (keyio.eof_seen || !keyio.use_terminal || keyio.paused)
        return;
    if (keyio.watch) {
        pal_setfdevents(keyio.watch, PAL_POLLIN);
    } else {
        keyio.tty = plat_isatty(0);
        keyio.watch = pal_watchfd(0, PAL_POLLIN, terminal_ready);
    }
}

}  // namespace

void con_watchterminal() { watch_terminal(); }

void con_pauseterminal(bool pause)
{
    keyio.paused = pause;
    if (pause && keyio.watch)
        pal_setfdevents(keyio.watch, 0);
    else if (!pause)
        watch_terminal();
}

void con_setterminal(bool use)
{
    keyio.use_terminal = use;
    // The shell escape's program reads the terminal only when the system
    // does: not under the web page, the test driver or in batch.
    plat_childinput_terminal(use);
    if (!use && keyio.watch) {
        pal_unwatchfd(keyio.watch);
        keyio.watch = 0;
    }
}

void con_terminaltap(std::function<bool(const unsigned char*, std::size_t)> tap)
{
    keyio.tap = std::move(tap);
    if (keyio.tap)
        watch_terminal();
}

bool con_terminalended() { return keyio.eof_seen || !keyio.use_terminal; }

void con_setmorewait(bool on) { keyio.morewait = on; }

void con_moreclear()
{
    if (keyio.morewait)
        keyio.moreclear = true;
}

bool con_morewaiting() { return keyio.morewait; }

int con_keyinit(int* size_out)
{
    const std::size_t n = mac_conslen() + 1;
    try {
        keyio.buf.assign(n, 0);
    } catch (...) {
        keyio.buf.clear();
        return 1;
    }
    keyio.head = keyio.tail = 0;
    if (size_out)
        *size_out = static_cast<int>(n);
    return 0;
}

void con_keyfree()
{
    keyio.buf.clear();
    keyio.buf.shrink_to_fit();
    keyio.head = keyio.tail = 0;
}

void con_pushkey(int key)
{
    if (keyio_size() == 0 && con_keyinit() != 0)
        return;
    keyio.buf[keyio.head] = static_cast<unsigned char>(key);
    const int next = (keyio.head + 1) % keyio_size();
    if (next == keyio.tail) {
        con_beep();  // full: the byte is dropped
        return;
    }
    keyio.head = next;
}

void con_pushstr(const char* text)
{
    if (keyio.morewait)
        keyio.moreclear = true;
    if (keyio_size() == 0 && con_keyinit() != 0)
        return;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const int next = (keyio.head + 1) % keyio_size();
        if (next == keyio.tail) {
            con_beep();
            return;
        }
        keyio.buf[keyio.head] = *p;
        keyio.head = next;
    }
}

void con_pushkeynoblank(int key)
{
    if (key == ' ' || key == 13)
        return;
    con_pushkey(key);
}

bool con_keypending() { return keyio.head != keyio.tail; }

bool con_input_ended() { return keyio.input_ended && !con_keypending(); }

void con_keyclear() { keyio.tail = keyio.head; }

std::string con_keypeek()
{
    std::string s;
    for (int i = keyio.tail; i != keyio.head; i = (i + 1) % keyio_size())
        s += static_cast<char>(keyio.buf[i]);
    return s;
}

int con_getkey()
{
    if (keyio_size() == 0 && con_keyinit() != 0)
        return 7;
    if (!con_keypending()) {
        const bool was_waiting = con_waiting;
        con_waiting = true;
        int ended = -1;
        while (!con_keypending()) {
            // No more input, or the process is to end: the line being read ends.
            if (keyio.eof_seen || brk_terminate ||
                (!keyio.use_terminal && pal_getview() == nullptr && pal_queueempty())) {
                keyio.input_ended = keyio.eof_seen;
                ended = 10;
                break;
            }
            watch_terminal();
            pal_msg m;
            if (pal_peekmessage(m, 0, PM_REMOVE)) {
                win_state.last_wparam = static_cast<int>(m.wparam);
                if (m.message != WM_QUIT)
                    con_dispatchmsg(m);
            } else {
                // Unlimited, unless an Escape from the terminal may still
                // begin a key's sequence.
                pal_pump(term_waitms());
            }
            term_tick();
            if (break_rc) {
                ended = 7;
                break;
            }
            if (keyio.moreclear) {
                keyio.moreclear = false;
                ended = 32;
                break;
            }
        }
        con_waiting = was_waiting;
        if (ended >= 0)
            return ended;
    }
    con_pumpinput();
    if (keyio.moreclear) {
        keyio.moreclear = false;
        return 32;
    }
    const int b = keyio.buf[keyio.tail];
    keyio.tail = (keyio.tail + 1) % keyio_size();
    return b;
}

int con_getkeymore()
{
    const bool before = keyio.morewait;
    keyio.morewait = true;
    const int r = con_getkey();
    keyio.morewait = before;
    return r;
}

// The sleep command: one argument, milliseconds.
int cmd_sleep(int)
{
    const char* tok = tok_next(tok_delims_std);
    double ms = 0;
    if (lex_atod(tok, &ms, false) != 0)
        return err_name(5, tok);
    const char* more = tok_next(tok_delims_std);
    if (*more)
        return err_notallowed(more);
    const long long whole = static_cast<long long>(ms);
    return con_sleep(static_cast<unsigned>(whole & 0xffffffffu));
}
