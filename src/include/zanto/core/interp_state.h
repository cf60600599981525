// The interpreter's records.
//
// interp_level_t: the state of the current execution level (the console, a
// do-file, a program).  Entering a level copies it aside; leaving the level
// copies it back in one assignment.  Its first part, interp_prog_t, is what a
// running program (or a loop run as a temporary program) keeps of itself.
//
// interp_state_t: the process record: the current level's record, then the
// current command line, line execution, start-up and the counters of the
// whole session.  Other subsystems read the few fields they need (the version
// setting, `_rc`, the skipping flag, the batch flag).
#pragma once
#include <cstddef>
#include <cstdint>

struct prog_stream;

// The running program of the current level (while a program or a loop body
// runs from the program store).
struct interp_prog_t {
    bool running_program = false;
    void* prog_body = nullptr;  // the stored program being run
    int prog_lineidx = 0;       // next line of the running program
    int prog_linecount = 0;
    char prog_name[33] = {};     // name of the running program
    char prog_owner[33] = {};    // ado-file that owns it
    bool scoped_lookup = false;  // the running program came from a class file
};

// The current execution level.
struct interp_level_t : interp_prog_t {
    int version = 820;            // version x 100
    int level_version = 820;      // version in force when the current level began
    bool version_missing = true;  // modern treatment of missing values
    // Set while the lines of a false `if` or `while` block are being skipped:
    // such lines are not macro-expanded.
    bool flow_skipping = false;
    prog_stream* cur_stream = nullptr;  // do-file being read; null at the console
    int delimit = 0;                    // 0 end of line, 1 ";" ends commands
    int preserve_mark = -1;             // level that preserved the data (-1 none)
    bool stop_on_error = true;
    unsigned char base_quiet = 0;  // quiet level when the current level began
    int rclass = 0;                // results class of the running program (0 none)
    bool sortpreserve = false;     // the running program preserves the sort order
    bool last_group = true;        // the command runs its last by-group pass
    bool if_result = false;        // the last `if` condition was true
    bool in_loop = false;          // inside the body of while/forvalues/foreach
    int continue_state = 0;        // 0 none, 1 continue, 2 continue, break
};

struct interp_state_t : interp_level_t {
    // Namespace of the current execution level's local macros: 258 at the
    // interactive level, one more per running do-file or program level.
    int mac_localns = 258;
    int depth = 0;  // nesting depth, 0 at the console (at most 64)

    // ---- the current command line --------------------------------------
    char* line = nullptr;  // command-line buffer of line_cap (conslen) bytes
    std::size_t line_cap = 0;
    char cmdword[33] = {};       // first 32 characters of the command word
    int line_rc = 0;             // outcome of the line being executed
    int capture_rc = 0;          // `_rc`, stored by capture
    bool busy = false;           // a line is executing
    bool executing = false;      // the main loop executes a typed line
    bool line_expanded = false;  // the last typed or do-file line was expanded
    bool stop_request = false;   // `exit`: end the current level (or the main loop)
    int cmd_clock = 0;           // advanced once per dispatched command
    double last_elapsed = 0;     // seconds of the last line under rmsg
    bool eof = false;            // the current do-file ended (or a line was too long)

    // ---- start-up and exit -----------------------------------------------
    int init_stage = 0;
    int batch_mode = 0;          // 0 interactive, 1 batch, 2 quiet batch (/Q)
    bool batch = false;          // batch flag read by other subsystems
    bool no_final_wait = false;  // /E
    bool prog_exiting = false;   // exit has begun: nothing more is executed
    bool exit_while_exiting = false;
    char progdir[128] = {};  // program directory, ending in "/"
    char sysdir_updates[128] = {}, sysdir_base[128] = {}, sysdir_site[128] = {}, sysdir_plus[128] = {},
         sysdir_personal[128] = {}, sysdir_oldplace[128] = {};
    bool notes = true;  // banner and start-up notes

    // ---- loops and ado-file loads of the session ---------------------------
    int loop_programs = 0;         // open temporary loop programs
    int foreach_count = 0;         // open foreach loops
    char fe_list[40] = {};         // macro holding the innermost foreach list
    int fe_pos = 0;                // offset of its next element
    int adoload_depth = 0;         // ado-files and class files being loaded
    int adoload_stamp = 0;         // command clock at the start of the load in progress
    bool loading = true;           // clear while an ado-file runs as a load
    bool classfile = false;        // the load in progress is a class file
    bool rhold_temp = false;       // a result was held under a temporary name
    std::uint32_t prof_clock = 0;  // the profiler's clock (milliseconds of plat_ticks)
};

extern interp_state_t interp_state;

// Largest nesting of do-file and program levels.
inline constexpr int PROG_MAXDEPTH = 64;
