// The keyboard queue `keyio`: a byte ring through which every interactive
// command reaches the interpreter.  In the console the queue is filled from
// the terminal (standard input) whenever a wait finds it empty; the line
// editing of the terminal itself applies before the bytes arrive.
#include <cstring>
#include <vector>

#include "zanto/break.h"
#include "zanto/console.h"
#include "zanto/frontend_services.h"
#include "zanto/lex.h"
#include "zanto/macros.h"
#include "zanto/parse.h"
#include "zanto/platform.h"
#include "zanto/rc.h"

namespace {

struct keyio_t {
    std::vector<unsigned char> buf;   // keyio_size bytes
    int head = 0;                     // next byte to write
    int tail = 0;                     // next byte to read
    bool morewait = false;            // a --more-- or attention wait is active
    bool moreclear = false;           // end the --more-- wait without a key
    bool input_ended = false;         // standard input reached its end
};
keyio_t keyio;

int keyio_size()
{
    return static_cast<int>(keyio.buf.size());
}

// Moves what the terminal has typed into the queue; blocks until at least one
// byte (or the end of input, or a signal) arrives.
void fill_from_terminal()
{
    if (keyio.input_ended)
        return;
    unsigned char tmp[4096];
    const long n = plat_read(0, tmp, sizeof tmp);
    if (n == 0) {
        keyio.input_ended = true;
        return;
    }
    if (n < 0)
        return;   // interrupted (a Break) or an error: the caller tests break_rc
    for (long i = 0; i < n; ++i)
        con_pushkey(tmp[i]);
}

}  // namespace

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
        con_beep();   // full: the byte is dropped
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

bool con_keypending()
{
    return keyio.head != keyio.tail;
}

bool con_input_ended()
{
    return keyio.input_ended && !con_keypending();
}

int con_getkey()
{
    if (keyio_size() == 0 && con_keyinit() != 0)
        return 7;
    while (!con_keypending()) {
        if (keyio.input_ended)
            return 10;   // no more input: end the line being read
        fill_from_terminal();
        if (break_rc)
            return 7;
        if (keyio.moreclear) {
            keyio.moreclear = false;
            return 32;
        }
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
