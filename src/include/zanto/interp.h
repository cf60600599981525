// The command interpreter's routines that other subsystems call: start-up and
// exit, fetching and executing lines, the dispatcher, do-file levels and the
// clock of line execution.
#pragma once
#include <cstdint>

// ---- Life cycle -------------------------------------------------------------
// The whole life of the interpreter: start-up, profile.do, the first command,
// the main loop or batch end, exit.  Returns the process exit status.
int prog_main(int argc, char** argv);
// Staged teardown; ends the process itself only for code 900.
void prog_exit(int code);
// Steps of the start-up that upper layers supply, registered before prog_main.
struct prog_hooks_t {
    // Loads the stored network preferences (the HTTP client's http_loadprefs),
    // after the stored settings.
    void (*loadnetprefs)() = nullptr;
};
extern prog_hooks_t prog_hooks;

// ---- Lines ------------------------------------------------------------------
// The next line into the command-line buffer, the tokenizer started on it:
// 0, or 1 when there is no further line.
int prog_nextline(bool allow_program);
// Executes the line in the command-line buffer: 1 to go on, 0 when the line
// asked to stop.
int prog_execline();
// Runs the command named by the command word of the current line.
int prog_dispatch();
// Takes the next token with the standard delimiter set as the command word
// (its first 32 characters).
void prog_take_cmdword();
// Copies text into the command-line buffer (cut to fit) and starts the
// tokenizer on it.
void prog_setline(const char* text);

// ---- Clock --------------------------------------------------------------------
struct prog_stamp {
    int hour = 0, minute = 0, second = 0;
    std::uint32_t clock = 0;   // milliseconds since the process started
    int month = 0, day = 0, year = 0;
};
void prog_clock(prog_stamp& s, bool with_time);
void prog_elapsed(const prog_stamp& a, const prog_stamp& b, int* secs, int* hundredths);
double prog_elapsed_secs(const prog_stamp& a, const prog_stamp& b);
std::uint32_t prog_linehash(const char* text);

// ---- Do-files and levels ------------------------------------------------------
// do (kind 0), run (kind 1), a defined program (kind 3).
int cmd_do(int kind);
int cmd_exit(int);
