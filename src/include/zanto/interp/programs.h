// Programs: the program store (named objects of type 7), the autoloader and
// the ado path, the control statements, the level-end hand-over of results,
// held r() results, version and trace.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- The stored form of a program ----------------------------------------------
// Payload of a type-7 object: this header, then (n + 1) 32-bit line offsets
// from the start of the payload, then the line texts.  Each line is one byte
// with its count of leading blanks followed by the text and a terminating zero.
struct prog_hdr {
    std::int32_t adostamp;  // command clock at the start of the load that defined it (0 none)
    std::int32_t lastuse;   // command clock at definition and at every call
    std::uint8_t running;   // a call of it is open
    std::uint8_t sortpreserve;
    std::uint8_t classfile;  // defined while a class file loaded
    std::uint8_t rclass;     // 0 none, 1 r-class, 2 s-class, 3 e-class
    std::uint8_t bymode;     // 0 not byable, 1 onecall, 2 recall, 3 recall noheader
    std::uint8_t pad;
    std::int16_t version;  // version x 100 at definition
    char owner[33];        // owning ado-file of a subprogram, else empty
};
inline constexpr int PROG_MAXLINES = 3500;
inline constexpr int PROG_MAXTEXT = 135600;

// Line count, offsets and line k (the indentation byte, then the text).
int prog_nlines(const void* body);
const char* prog_line(const void* body, int k);
inline prog_hdr* prog_header(void* body) { return static_cast<prog_hdr*>(body); }
inline const prog_hdr* prog_header(const void* body) { return static_cast<const prog_hdr*>(body); }

// Runs a program handed over by the class system as a program level, with
// the argument text and the version recorded in the program; a pending
// `class exit` result survives the level when keep_class_result is set.
[[nodiscard]] int prog_call(void* prog, const char* args, bool keep_class_result);

// Lookup: mode 1 programs, 2 plug-ins, 3 both.  The object owned by `owner`
// wins, else the unowned one, else null.
void* prog_find(const char* name, const char* owner, int mode);
void* prog_find_scoped(const char* name, const char* owner, bool* exists);
// Drops the program, its subprograms and any plug-in of the name; false when
// it does not exist or is running.
bool prog_drop(const char* name);
// By-mode of the program, 9 when there is none.
int prog_bymode(const char* name);
// Reads a program body (up to `end`, or in brace mode until the braces of
// first_line balance) and stores it.  0 or a return code.
[[nodiscard]] int prog_define(const char* name, int rclass, int bymode, bool sortpreserve, const char* first_line);
[[nodiscard]] int prog_braces(const char* text);
int prog_listone(const void* body);
int prog_listfamily(const char* name);

// ---- Do-file streams ------------------------------------------------------------
struct prog_stream;
// Reads one logical do-file line into buf (capacity cap); returns its length;
// sets *eof at the end of the file or when the line is too long.
int prog_readline(char* buf, std::size_t cap, prog_stream* s, int delimit, bool* eof);
// Opens a file as a buffered command input stream (null and the code on
// failure) and closes it (the dialog-file reader reads through these).
prog_stream* prog_fopen(const char* path, int* rc);
void prog_fclose(prog_stream* s);

// ---- Autoload, ado path, system directories ----------------------------------------
int prog_autoload(const char* ext, bool check);
bool prog_adopath_find(const char* name, const char* ext, int n, char* out, std::size_t outsize);
bool prog_adopath_findfile(const char* filename);
// Replaces a codeword by its directory, else adds a trailing "/" to a
// non-empty entry that lacks one.  out holds at least 500 bytes.
void prog_sysdir_expand(const char* entry, char* out, std::size_t outsize);
void prog_ado_evict(int stamp);
void prog_discard();
void prog_discard_auto();
bool prog_file_exists(const char* path);
bool prog_dir_exists(const char* path);
// Start-up search for profile.do and similar: true with the path in name
// (a buffer of size bytes).
bool prog_startfile_find(char* name, std::size_t size, bool progdir_first);
// The same search along the ado path, without letter subfolders.
bool prog_adopath_findstart(char* name, std::size_t size);
// The seven system directories by codeword (ZANTO, UPDATES, BASE, SITE,
// PLUS/KRBPLUS, PERSONAL, OLDPLACE); null for another word.
char* prog_sysdir_field(const char* codeword);

// ---- Level-end hand-over and held results -----------------------------------------
void prog_level_results(std::int32_t start_counter, int rclass);
void prog_droptempvars(std::int32_t start_counter);
void prog_droptempobjs(std::int32_t start_counter, int ns);
void ret_drop_temp(std::int32_t start_counter);


// ---- Control statements ------------------------------------------------------------
// Runs the lines of the block that follows in the current program up to its "}".
[[nodiscard]] int flow_block_run();
// The rest of the innermost foreach list after its current element.
void flow_ferest(char* buf, std::size_t size);

// ---- version and trace -------------------------------------------------------------
void version_show(int v);              // prints the version as text (820 -> 8.2)
char* version_text(int v, char* buf);  // buf: 16 bytes
int version_toohigh(int v);
void trace_line(int expanded);
void trace_sep(int end, const char* owner, const char* name);
char* trace_fullname(char* buf, std::size_t size, const char* owner, const char* name);
int prof_charge(const char* owner, const char* name, double secs, int count);
