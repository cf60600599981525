// The command interpreter's routines that other subsystems call: start-up and
// exit, fetching and executing lines, the dispatcher, do-file levels and the
// clock of line execution.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zanto/core/tokenize.h"
#include "zanto/output/print.h"

// ---- Life cycle -------------------------------------------------------------
// (Start-up and the main loop are the program's: src/app/startup.cpp.)
// Staged teardown; ends the process itself only for code 900.
void prog_exit(int code);

// ---- The command table -------------------------------------------------------
// A built-in command handler: takes the constant of its table row, parses the
// rest of the line itself and returns a return code.
using cmd_handler = int (*)(int arg);

// One row of the built-in command table (src/app/command_table.def).
struct cmd_def {
    const char* word;     // the full command word
    int minabbrev;        // shortest abbreviation accepted
    int vfrom;            // exists from this version x 100 (0: always)
    int vbelow;           // exists only below this version x 100 (0: always)
    cmd_handler handler;  // nullptr: the word is not built in (yet)
    int arg;              // the constant handed to the handler
    unsigned flags;       // CMD_BYABLE, CMD_FLOW
};
enum : unsigned {
    CMD_BYABLE = 1,   // may follow the `by` prefix; the dispatcher refuses the others under `by`
    CMD_FLOW = 2,     // runs while the lines of a false block are skipped (nesting)
    CMD_UNABALL = 4,  // `unabcmd` and `which` name it at every version setting
};

// Hands the command table to the dispatcher.  The program does this once at
// start-up, before any line runs; the table must outlive the interpreter.
// Rows are grouped by first character in dispatch order.
void prog_setcommands(std::span<const cmd_def> table);
// The full word of the command allowed under `by` that the word names under
// the current version, or null.
const char* cmdtab_byok(const char* word);
// The full word of the built-in command the word names under the current
// version (a row flagged CMD_UNABALL at any version), or null.  Every word of
// the table counts, also those whose subsystem has not landed.
const char* cmdtab_unab(const char* word);

// ---- What the interpreter asks of the layers above it ---------------------------
// Filled at start-up by the libraries that own each service (the program wires
// them); an empty entry means the service is absent (a unit test of the
// interpreter alone): no console input, nothing to close.
struct prog_hooks_t {
    // The console of the front end: reads the next command line (from the
    // current do-file when allow_file is set and one is open, else from the
    // keyboard) into interp_state.line and returns its length.
    int (*readline)(std::size_t capacity, bool allow_file, bool keep_unrecognised) = nullptr;
    // True once the keyboard has no more input.
    bool (*input_ended)() = nullptr;
    // Adds a line to the command history.
    void (*histadd)(const char* line) = nullptr;
    // A do-file or program level begins: a mark of what is open now ...
    std::uint64_t (*level_mark)() = nullptr;
    // ... and ends: closes what was opened at the level since the mark.
    void (*level_close)(std::uint64_t mark) = nullptr;
    // A level begins: whether an old-style graph page (gph open) is open ...
    bool (*graph_isopen)() = nullptr;
    // ... and ends: a page the level opened and left open is closed.
    void (*graph_close)(bool was_open) = nullptr;
    // A level ends, before its temporary files are erased: restores a
    // snapshot of the data preserved at the level.
    void (*level_restore)() = nullptr;
    // The process exits: brings what must reach files to them.
    void (*at_exit)() = nullptr;
    // Start-up, after the stored settings: loads the stored network
    // preferences (the HTTP client's http_loadprefs).
    void (*loadnetprefs)() = nullptr;
    // Plug-ins (the interpreter's command library): loads the library of
    // `program define NAME, plugin [using(FILE)]` and stores its record (file
    // empty without using(); 0 or a return code after its message); runs a
    // plug-in record whose program name was typed as a command; unloads a
    // record's library before the record is dropped.  Empty: plug-ins are
    // not available.
    int (*plugin_define)(const char* name, const char* file) = nullptr;
    int (*plugin_run)(void* record) = nullptr;
    void (*plugin_unload)(void* record) = nullptr;
    // `discard`, before the class objects go: the dialog system destroys the
    // windows of its dialogs and empties its open-dialog table.  Empty: nothing.
    void (*discard)() = nullptr;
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
[[nodiscard]] int prog_dispatch();
// Takes the next token with the standard delimiter set as the command word
// (its first 32 characters).
void prog_take_cmdword();
// Copies text into the command-line buffer (cut to fit) and starts the
// tokenizer on it.
void prog_setline(const char* text);

// ---- Clock --------------------------------------------------------------------
struct prog_stamp {
    int hour = 0, minute = 0, second = 0;
    std::uint32_t clock = 0;  // milliseconds since the process started
    int month = 0, day = 0, year = 0;
};
void prog_clock(prog_stamp& s, bool with_time);
void prog_elapsed(const prog_stamp& a, const prog_stamp& b, int* secs, int* hundredths);
double prog_elapsed_secs(const prog_stamp& a, const prog_stamp& b);
std::uint32_t prog_linehash(const char* text);

// ---- Do-files and levels ------------------------------------------------------
// do (kind 0), run (kind 1), a defined program (kind 3).
[[nodiscard]] int cmd_do(int kind);
int cmd_exit(int);

// Fills idx first..last with the observations that satisfy the parsed `if`
// (and are not missing in optvar when it is not 0) from the front, the others
// from the back, then sorts the marked part by key.
[[nodiscard]] int obs_sortidxmarked(int key, int idx, int first, int last, int optvar);

struct expr_code;
struct expr_column_test;
// True when no `if` was given or the compiled `if` holds for observation obs.
// Inside a prs_ifahead scope, read from the marks it evaluated ahead.
bool prs_ifobs(int obs);
// The number of observations first..last (in the command's range) that pass
// the `if` condition: counted by a scope of its own (prs_ifahead::count).
// 0 or the Break code.
int prs_ifcount(int first, int last, long* count);


// While one lives, the `if` test of the observations of the command's range
// (prs_cmd.in_first..in_last) is evaluated ahead, a stretch at a time, by the
// block evaluator and on worker threads where the condition allows (as
// generate's condition is); prs_ifobs then reads the marks.  A condition
// that cannot run by blocks, or that reads one of the variables `written`
// at another observation, runs one observation at a time as before.  For a
// command that, while the scope lives, writes no other data the condition
// reads.
//
// A scope answers one condition: the one compiled when it is first asked
// (a command may open its scope before or after it compiles its own).  A
// condition compiled later is another command's, whose writes `written`
// does not know: the scope leaves it to prs_ifobs's one-observation loop.
// The marks are evaluated anew when the range or the by-group bounds
// change.  Scopes nest; a command run nested inside another holds a
// `hidden`, under which the outer command's scopes are not current.
class prs_ifahead {
public:
    explicit prs_ifahead(std::initializer_list<int> written = {});
    ~prs_ifahead();
    prs_ifahead(const prs_ifahead&) = delete;
    prs_ifahead& operator=(const prs_ifahead&) = delete;
    // The one question a command asks before it reads the condition from
    // the records as it reads its values: the scope's condition as a
    // comparison of variables and constants (zanto/expr/column_condition.h)
    // when the scope answers it and it is one, else null.  The scope's own
    // marks and counts are made from it then too, so every command takes
    // the same path for the same condition.  It lives as long as the scope
    // answers the same range.
    const expr_column_test* reads_columns();
    // Whether the scope answers its condition and the condition's program
    // may run by blocks on worker threads (a command evaluating it in its
    // own pieces); false also where it runs one observation at a time.
    bool runs_on_workers();
    // The marks (1 passes, 0 not) of observations first..last of the range,
    // at [obs - first], evaluated now where not yet; null where the scope
    // does not answer the condition (one observation at a time).
    const unsigned char* marks(int first, int last);
    // The number of observations first..last of the range that pass, by
    // the path the marks take, without making them (one observation at a
    // time where the scope does not answer the condition).  0 or the
    // Break code.
    int count(int first, int last, long* n);
    // The innermost live scope that is not hidden, or null.
    static prs_ifahead* current() { return current_; }
    // The test of observation obs when this scope answers it: 1 passes, 0
    // not, -1 when prs_ifobs must evaluate it itself.
    int test(int obs);
    // Off, every scope leaves each test to the one-observation loop (tests
    // compare the two).
    static bool enabled;
    // Observations whose test a scope answered from its marks (a count for
    // the tests).
    static long answered;
    // Times a condition was read from the records: a command told so by
    // reads_columns, or a stretch of marks or a count made so (a count for
    // the tests, the calling thread's).
    static long column_reads;

    // While one lives, the scopes opened before it are hidden: current() is
    // null until a scope is opened under it, and is again what it was when
    // it ends.  Every do-file and program level holds one, and so does
    // prog_nested_command.
    class hidden {
    public:
        hidden();
        ~hidden();
        hidden(const hidden&) = delete;
        hidden& operator=(const hidden&) = delete;

    private:
        prs_ifahead* saved_;
    };

private:
    bool answers();
    bool same_range() const;
    void start();
    void fill_to(int obs);
    template <class Sink>
    int drive(int b, int e, bool poll, Sink& sink);
    static prs_ifahead* current_;
    prs_ifahead* outer_;
    std::vector<int> written_;
    bool bound_ = false, ahead_ = false, threads_ = false;
    unsigned serial_ = 0;  // the condition answered (prs_if_serial when it was compiled)
    std::int64_t bounds_[4] = {};
    int first_ = 1, last_ = 0, filled_ = 0;  // marks of first_..first_ + filled_ - 1 are set
    // Room for the marks, not cleared: each mark is set before it is read,
    // by the thread that evaluates its piece (which first touches the page).
    std::unique_ptr<unsigned char[]> marks_;
    std::size_t room_ = 0;
    // The condition read from the records (reads_columns), when column_ is set.
    std::unique_ptr<expr_column_test> test_;
    bool column_ = false;
};
// A command run from inside another (a dialog's button or statement) as a
// typed command is run: while one lives the running command's `if` scopes
// are hidden, and when it ends the running command's line, command word,
// tokenizer state, output class and quiet state are as they were, on every
// path.
class prog_nested_command {
public:
    prog_nested_command();
    ~prog_nested_command();
    prog_nested_command(const prog_nested_command&) = delete;
    prog_nested_command& operator=(const prog_nested_command&) = delete;

private:
    std::string line_;
    char cmdword_[33];
    tok_stateguard tokens_;
    out_classguard output_;
    prs_ifahead::hidden if_scopes_;
};
// The same test for any compiled expression (true when there is none).
bool prs_condobs(expr_code* code, int obs);
// The by-index variable (local `_byindex') and the current by-group number.
int prs_byindex(int* var, int* group);
// Sets a local of the running level (name without "_"); 0 or 950.
int prs_syn_setlocal(const char* text, const char* name);
// Splits the text at the tokenizer position into the locals 1, 2, ...
int prs_tokenize_text(const char* parsechars);
// Drops the locals 1, 2, ... of the current level.
void prs_drop_positional();
