// The command line of the console: the text the user is typing at the
// prompt, with the rules of the Command window (recall from the command
// history, Tab completion of variable names, function-key macros), and the
// terminal line editor that shows it and turns the terminal's bytes into its
// keys.  Private to the front end.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

// ---- The line and its rules (command_line.cpp) -------------------------------------------------
struct cmdline_t {
    std::string text;        // the line being typed
    std::size_t caret = 0;   // byte offset, always at the start of a character
    int recall = -1;         // history entry shown by the last recall key; -1 none
    bool submitted = false;  // a line was submitted since the last prompt
};
extern cmdline_t cmdline;

// The text Tab inserts at the caret: the rest of the variable name the word
// before the caret begins; empty when there is nothing to add.  refused is
// set when the word is 32 characters or longer (the caller beeps).
std::string cmdw_completion(const std::string& text, std::size_t caret, bool& refused);
// The text of function key n (1 to 9): the global macro Fn, its final ";"
// made a carriage return; empty when the macro does not exist.
std::string cmdw_fkeytext(int n);

// The rules the Command window and the terminal line share.
// A recall key moves the recall index (PgUp: delta +1, older; PgDn: -1,
// newer; from 0 or -1 PgDn gives -1 and an empty line) and returns the text
// to show: history entry index, empty beyond the oldest.
std::string cmdw_recalltext(int& index, int delta);
// Enter: the text (cut to the longest command line) and a carriage return
// into the keyboard queue.
void cmdw_pushline(const std::string& text);

// ---- The terminal's line -------------------------------------------------------------------------
// Inserts text at the caret (cut to the longest command line).
void cmdline_insert(const std::string& text);
// Replaces the whole text; the caret goes to the end.
void cmdline_settext(const std::string& text);
// Recall keys: PgUp (older, delta +1) and PgDn (newer, delta -1).
void cmdline_recall(int delta);
// Enter: the text and a carriage return into the keyboard queue; the line is
// emptied and the submitted flag set.
void cmdline_submit();
// The caret one character left or right; the character before or at it deleted.
void cmdline_left();
void cmdline_right();
void cmdline_backspace();
void cmdline_delete();

// ---- The terminal line editor (terminal_editor.cpp) --------------------------------------------
// True when lines are typed in the line editor: standard input and output
// are terminals that can be driven, outside batch mode.
bool term_editor_usable();
// The terminal's bytes go to the editor (rather than into the queue).
bool term_takes_bytes();
// Room left in the editor's buffer of bytes not yet taken.
std::size_t term_room();
// Bytes read from the terminal; an empty read of a terminal that is still
// there is Ctrl-D.
void term_feed(const unsigned char* bytes, std::size_t n);
// How long the pump may wait before an Escape alone must be taken as the Esc
// key (-1: no limit), and the check after each wait.
int term_waitms();
void term_tick();
// Bytes typed ahead that no line has taken yet, or text on the line.
bool term_typedahead();

enum class term_result {
    submitted,   // the line typed went into the keyboard queue
    keys,        // something else pushed keys into the queue; the line waits
    brk,         // Ctrl-C or a Break: the line was dropped
    ended,       // no more input comes from the terminal
    unavailable  // the terminal could not be switched: read without the editor
};
// The wait for a line at the prompt: the editor shows the line after the
// prompt (partial: text already taken from the queue for this line) until
// the queue holds keys, a Break arrives or the input ends.
term_result term_editline(const std::string& partial);
// The --more-- wait at the terminal: the key that answers it.
int term_morekey();
// A wait for one key at the terminal (--more--, the attention wait): the
// next key typed goes into the queue and ends it; a blank at once when
// something is typed ahead or queued.
int term_onekey(const std::function<int()>& wait);


// ---- What the keyboard queue lends the editor (keyboard_queue.cpp) ----------------------------------
// The terminal joins the pump's poll set (again) when a wait needs it.
void con_watchterminal();
// While paused, the terminal is not read (a program of the shell escape
// reads it).
void con_pauseterminal(bool pause);
