// What the core, output and interpreter need of the front end, in console
// form until the window front end exists: the input pumps (which here only
// notice a pending interrupt), the sleep that stops on Break, the beep, the
// current directory, and the settings store that stands in for the registry.
#pragma once
#include <cstddef>
#include <string>

// ---- Pumps and waits --------------------------------------------------------
// The periodic pump: resets the shared poll counter and, once the front end
// has installed its pumps, dispatches the window messages at most once per
// `polltime` milliseconds.  Without them (unit tests of the lower layers)
// there are no window messages: a pending interrupt is already in break_rc.
void con_pollmessages();
// The input pump: at once when input is pending, else the periodic pump.
void con_pumpinput();
// Waits ms milliseconds, pumping, and stops early on Break; returns break_rc.
int con_sleep(unsigned ms);
// The system beep: the console writes BEL to the standard error stream.
void con_beep();
// The one wait on a descriptor (a network socket): returns when fd is ready
// for the events (PLAT_WAIT_READ, PLAT_WAIT_WRITE), after ms milliseconds, or
// when a signal or the front end makes a Break pending; 1 ready, 0 not yet,
// -1 failed.  The console form polls fd alone; the window layer puts fd into
// the poll set of its pump and answers through con_waitfd_hook.
int con_waitfd(int fd, int events, int ms);
extern int (*con_waitfd_hook)(int fd, int events, int ms);

// The front end's forms of the routines above, installed at start-up; a
// null entry keeps the console stand-in.  break_refused shows the box of a
// Break requested while Break is held off.
struct frontend_hooks_t {
    void (*pollmessages)() = nullptr;
    void (*pumpinput)() = nullptr;
    int (*sleep)(unsigned ms) = nullptr;
    void (*break_refused)() = nullptr;
    void (*beep)() = nullptr;
    void (*startup_done)() = nullptr;
    // The wait at --more-- on the console's terminal: the key that answers it
    // (a blank when nothing is to be waited for).  Null: no wait.
    int (*morekey)() = nullptr;
    // Start-up, before the profile runs: the menu bar and the menu file.
    void (*menubuild)() = nullptr;
};
extern frontend_hooks_t frontend_hooks;
// The interpreter's start-up has finished (the front end shows its main
// window and lets it be restored from now on).
void con_startupdone();

// ---- Directories --------------------------------------------------------------
// The current directory, at most 499 characters; false when it cannot be read.
bool win_getcwd(std::string& out);
// The executable's full path.
void win_moduledir(std::string& out);
// True when the file exists in the executable's directory; the full path is
// written back into name.
bool win_exedir_find(std::string& name);

// ---- Settings store (stands in for the registry) ------------------------------
// Values are kept per section and name as text, in the file "settings" under
// $ZANTO_CONFIG_DIR, else $XDG_CONFIG_HOME/zanto, else ~/.config/zanto.
// Writes replace the file atomically.

// Reads section/name into buffer (size bytes with the terminating NUL) and
// returns buffer.  When the value is absent or does not fit, the default is
// copied (cut to fit) and buffer returned; with a null default, nullptr is
// returned and buffer is untouched.
char* win_regget(const char* section, const char* name, const char* dflt, char* buffer, std::size_t size);
// The stored text as an integer (lex_atoi) when it exists and is valid, else dflt.
int win_reggetint(const char* section, const char* name, int dflt);
// The stored text as an unsigned number when exactly one converts, else dflt.
unsigned win_reggetuint(const char* section, const char* name, unsigned dflt);
// Writes the text (failures are ignored, as the registry's are).
void win_regput(const char* section, const char* name, const char* text);
void win_regputint(const char* section, const char* name, int value);
void win_regputuint(const char* section, const char* name, unsigned value);

// The directory of the settings store (without a final "/"); empty when no
// home directory is known (then reads give the defaults and writes are lost).
std::string win_regdir();
// Creates that directory (the user's alone) when missing; false when it
// cannot be had.
bool win_regdir_make();

// A batch of writes: between begin and end the store is read once and
// written once (saving every preference at exit is one file write).
// Batches nest; the outermost end writes.
void win_regbatch_begin();
void win_regbatch_end();
struct win_regbatch {
    win_regbatch() { win_regbatch_begin(); }
    ~win_regbatch() { win_regbatch_end(); }
    win_regbatch(const win_regbatch&) = delete;
    win_regbatch& operator=(const win_regbatch&) = delete;
};
