// Value-label tables.  A value label maps integer values (and ".a".."z") to
// texts.  Each table is one self-contained block, held as a named object of
// kind 1 under the label's name; the block is byte for byte the layout the
// dataset file stores:
//
//   offset 0        int32 n        entries, 0..65536
//   offset 4        int32 txtlen   bytes of the text area
//   offset 8        int32 off[n]   offset of entry i's text in the text area
//   offset 8 + 4n   int32 val[n]   entry i's value in long-storage coding,
//                                  strictly ascending (".a".."z" sort last)
//   offset 8 + 8n   text area      the texts, NUL-terminated, in insertion order
//
// Values are passed as doubles and converted to long coding on entry.
// Building operations return the new table: the old block is gone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

struct lbl_table {
    std::int32_t n;
    std::int32_t txtlen;
};

inline constexpr std::int32_t LBL_MAXENTRIES = 65536;

inline std::int32_t* lbl_offs(lbl_table* t) { return reinterpret_cast<std::int32_t*>(t + 1); }
inline const std::int32_t* lbl_offs(const lbl_table* t) { return reinterpret_cast<const std::int32_t*>(t + 1); }
inline std::int32_t* lbl_vals(lbl_table* t) { return lbl_offs(t) + t->n; }
inline const std::int32_t* lbl_vals(const lbl_table* t) { return lbl_offs(t) + t->n; }
inline char* lbl_texts(lbl_table* t) { return reinterpret_cast<char*>(lbl_vals(t) + t->n); }
inline const char* lbl_texts(const lbl_table* t) { return reinterpret_cast<const char*>(lbl_vals(t) + t->n); }
inline std::size_t lbl_size(const lbl_table* t) { return 8 + 8 * std::size_t(t->n) + std::size_t(t->txtlen); }

lbl_table* lbl_find(const char* name);
lbl_table* lbl_alloc(const char* name, std::int32_t n, std::int32_t txtlen);
int lbl_lasterror();
lbl_table* lbl_insert(lbl_table* t, int pos, double value, const char* text);
lbl_table* lbl_delete(lbl_table* t, int index);
int lbl_search(const lbl_table* t, double value, char* buf, std::size_t size);
bool lbl_valuetext(const lbl_table* t, double value, char* buf, std::size_t size);
int lbl_checkvalue(double value, bool print);
bool lbl_findtext(const lbl_table* t, const char* text, double* value);
double lbl_textvalue(const lbl_table* t, const char* text);
void lbl_entry(const lbl_table* t, int index, char* buf, double* value);
void lbl_entryref(const lbl_table* t, int index, const char** text, std::int32_t* code);
void lbl_range(const lbl_table* t, double* min, double* max, int* flag, int* count);
int lbl_maxtextlen(const lbl_table* t);
int lbl_print(const lbl_table* t);
// The `label define` lines of a table (CR LF line ends), as `label save` writes them.
std::string lbl_savetext(const lbl_table* t, const char* name);
// Writes lbl_savetext to an open descriptor; the pending Break code or 0;
// 693 when the write falls short.
int lbl_write(int fd, const lbl_table* t);
// One value and text of `label define`.
struct lbl_pair {
    double value;
    std::string text;
};
// Applies pairs to the table t in one pass, with the result of applying them
// one after the other (as lbl_delete and lbl_insert would): for each, an
// entry of its value is deleted, then the text is inserted unless it is
// empty and the value was labelled.  The table is rebuilt once, so adding
// many labels costs no more than copying the table once.  Returns the new
// table and *applied = count; when the 65,536-entry or text-area limit stops
// the pairs, the table as the pairs before it (and that pair's deletion)
// left it, *applied the failing pair's index and the last error 134.  Null
// (the table unchanged) with last error 9270 for no table, 950 for no memory.
lbl_table* lbl_applypairs(lbl_table* t, const lbl_pair* pairs, int count, int* applied);
// Adding labels in time that does not grow with the table (`label define
// ..., add` run once per label over a large table): labels whose values are
// above every value of the table are kept in the object's spare capacity and
// merged into the block only when the table is next looked up (the named-
// object store settles it, lbl_settle).  lbl_findraw finds a table without
// merging; lbl_rawmax gives its largest value (long coding; INT32_MIN when
// empty) and longest text with the kept labels counted.
lbl_table* lbl_findraw(const char* name);
void lbl_rawmax(const lbl_table* t, std::int32_t* maxvalue, int* maxtextlen);
// Adds labels to t (found with lbl_findraw): values ascending, each above
// lbl_rawmax's, texts not empty.  Returns the table (moved when it had to
// grow) or null with the last error 134 (the limits of lbl_insert) or 950,
// the table then unchanged.
lbl_table* lbl_appendabove(lbl_table* t, const lbl_pair* pairs, int count);
// Merges the kept labels into the block, in place (the store's settle hook).
void lbl_settle(int type, void* payload);
double lbl_append(const char* name, const char* text);
bool lbl_fromold(const char* name, int count, const std::int16_t* values, const char (*texts)[8]);
void lbl_byteswap(lbl_table* t);
// Checks a block read from a file (already in this machine's byte order)
// before the store accepts it: sizes, offsets, terminators and value order.
// True when the block is sound.
bool lbl_validate(const void* block, std::size_t size);
// Stores a block read from a file as table `name` (replacing one of that
// name) after lbl_validate: the table, or null with last error 688 (damaged)
// or 950 (no memory).
lbl_table* lbl_fromblock(const char* name, const void* block, std::size_t size);
// One entry per parsed-varlist element: its variable's table when `labels`
// is set and the variable names one that exists.  0, 103 or 909.
int lbl_varlisttables(bool labels, const lbl_table*** out);

// The value's label from the table (when it labels the value) laid out with
// the string format of the same width and justification, else nfmt_format.
// A right-justified format of width 1 to 80 cuts the label to its width.
void nfmt_formatlbl(const char* fmt, double value, const lbl_table* table);
void nfmt_formatlblto(const char* fmt, double value, const lbl_table* table, std::string& out);
int nfmt_printlbl(const char* fmt, double value, const lbl_table* table);
// The label (cut to cellwidth) or the formatted value, right-justified in
// cellwidth, printed.  Returns the Break code.
int nfmt_printcell(const char* fmt, double value, const lbl_table* table, int cellwidth);
// Widens the display format of every numeric variable from first to last
// (numbers from 1) that has a value label to its longest label.
void nfmt_widenlabeled(int first, int last);
