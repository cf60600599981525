// The console form of the front end: the keyboard queue through which every
// interactive command reaches the interpreter, the command-line reader with its
// "#" lines and function-key macros, the command history, the batch log and
// the start-up message queue.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// ---- Keyboard queue ------------------------------------------------------------
int con_keyinit(int* size_out = nullptr);  // 0, or 1 when the buffer cannot be had
void con_keyfree();
void con_pushkey(int key);
void con_pushstr(const char* text);
void con_pushkeynoblank(int key);
bool con_keypending();
// Waits for and takes the next byte; 7 when a Break ended the wait, 32 when it
// was cleared without a key.
int con_getkey();
int con_getkeymore();
int cmd_sleep(int);
// Sets or clears the --more-- wait flag (a text pushed meanwhile ends the wait).
void con_setmorewait(bool on);
// Ends a waiting --more-- as if a blank had been typed (the Clear --more-- button).
void con_moreclear();
bool con_morewaiting();
// Empties the queue (read position = write position).
void con_keyclear();
// The bytes waiting in the queue, oldest first.
std::string con_keypeek();
// Whether the terminal is a source of keys (not in batch runs or under the
// test driver).
void con_setterminal(bool use);
// True when no more keys can come from the terminal.
bool con_terminalended();
// While set, bytes read from the terminal go to the tap first (a box on the
// terminal reading its answer); it returns true when it took them.  At the
// end of the input it is called with no bytes.
void con_terminaltap(std::function<bool(const unsigned char*, std::size_t)> tap);

// ---- Command-line input -----------------------------------------------------------
// The next command line into the interpreter's line buffer; returns its length.
int con_readline(std::size_t capacity, bool allow_file, bool keep_unrecognised);
int con_getline(std::size_t capacity, bool from_file);
void con_prompt();
int con_hashline(const char* text, bool from_file, bool keep_unrecognised);
int con_readkey();
// Submits a line that holds a secret (a dialog's password) behind the marker
// byte 255: it runs without entering the history, and the line reader
// echoes and records `shown` (the secret as stars) in its place, so that
// the secret reaches no window, log or command log.
void con_pushsecret(const char* line, const char* shown);
// True once the terminal (standard input) has no more input: the console's
// equivalent of closing the window.
bool con_input_ended();

// ---- Command history ---------------------------------------------------------------
// The ring of the longest command line's size; 0, or 1 when it cannot be had
// (used: the bytes taken).  Made at start-up, or by the first use.
int revw_histinit(std::size_t* used = nullptr);
void revw_histfree();
// Adds a line (the console line reader adds only non-empty typed lines).
void revw_histadd(const char* text);
// Entry n (0 the most recent) into buf, at most size - 1 characters; empty
// when there is no such entry.  The ring starts with one entry, a blank.
void revw_histget(int n, char* buf, std::size_t size);
// Entry n into the interpreter's command-line buffer ("#review").
void revw_histrecall(int n);

// ---- Batch mode ---------------------------------------------------------------------
// Chooses the batch log's name from the first command: 1 when it is empty.
int con_batchlogname(char* name, std::size_t namesize, char* job, std::size_t jobsize, const char* command,
                     bool markup);
// Opens the batch log and attaches it to the output context: 0, or 1 after
// the start-up messages were shown.
int con_batchlog(const char* command, bool markup);
// The batch job's name and the full name of its log.
std::string con_batchjob();
std::string con_batchlogfile();
// Queues a start-up error line; null shows the queued lines.
void con_startupmsg(const char* text);
bool con_physmem(std::uint64_t* total, std::uint64_t* avail);
