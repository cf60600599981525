// The tokenizer of command lines: the one process-wide tokenizer `tok_st`,
// its words and delimiters, and the saving and restoring of its position
// that nested parses use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------
// Tokenizer
// ---------------------------------------------------------------------------

inline constexpr int tok_bufsize = 504;             // token buffer bytes
inline constexpr int tok_maxlen = tok_bufsize - 1;  // at most 503 characters

struct tok_state {
    const char* cursor = nullptr;      // next character to be read
    const char* last_start = nullptr;  // where the last token read from the text began; null after begin/rewind
    unsigned char pending = 0;         // next tok_next returns the buffer unchanged (push-back armed)
    unsigned char replayed = 0;        // the token just returned came from the push-back
    char token[tok_bufsize] = {};      // the current token, NUL-terminated
};

struct tok_pos {
    const char* cursor = nullptr;
    const char* last_start = nullptr;
};

// Full save, including a pushed-back token.
struct tok_saved {
    const char* cursor = nullptr;
    const char* last_start = nullptr;
    unsigned char pending = 0;
    unsigned char replayed = 0;
    char token[tok_bufsize] = {};
};

extern tok_state tok_st;

// Delimiter sets (NUL-terminated strings of single characters).
extern const char tok_delims_std[];
extern const char tok_delims_nominus[];
extern const char tok_delims_notilde[];
extern const char tok_delims_varlist[];
extern const char tok_delims_dot[];
extern const char tok_delims_file[];
extern const char tok_delims_blank[];

void tok_begin(const char* text);
char* tok_next(const char* delims);            // empty token at the end of the text
bool tok_isdelim(char c, const char* delims);  // c in the set (never the NUL)
void tok_unget();
void tok_push(const char* text);  // text of at most 503 characters (longer is cut)
void tok_getpos(tok_pos& pos);
void tok_setpos(const tok_pos& pos);
void tok_save(tok_saved& s);
void tok_restore(const tok_saved& s);
const char* tok_rest();
const char* tok_laststart();
char tok_peekchar();
const char* tok_peek_nonblank();
const char* tok_skip_run(char c);
const char* tok_skip_white();
[[nodiscard]] int tok_filespec(char* dst);  // dst: at least 500 bytes; 0 or 7197
[[nodiscard]] int tok_expect(char c);       // 0, 198 or the pending Break
int tok_quoted_span(const char* text, const char** inner_start, const char** inner_end,
                    const char** after);  // 0 found, 1 not
const char* tok_skip_quote(const char* p, int* unterminated);
const char* tok_skip_cquote(const char* p, int* depth);
const char* tok_skip_group(const char* p, int* unclosed);
// Like tok_next but into the caller's buffer of `size` bytes (the command
// language uses `macrolen`); quoted strings inside a word, and with
// keep_groups bracketed groups, are kept whole.
char* tok_next_grouped(char* buf, std::size_t size, const char* delims, bool keep_groups);

// Scope guards: restore the tokenizer position (or the whole state) on exit.
class tok_posguard {
public:
    tok_posguard() { tok_getpos(saved_); }
    ~tok_posguard() { tok_setpos(saved_); }
    tok_posguard(const tok_posguard&) = delete;
    tok_posguard& operator=(const tok_posguard&) = delete;

private:
    tok_pos saved_;
};
class tok_stateguard {
public:
    tok_stateguard() { tok_save(saved_); }
    ~tok_stateguard() { tok_restore(saved_); }
    tok_stateguard(const tok_stateguard&) = delete;
    tok_stateguard& operator=(const tok_stateguard&) = delete;

private:
    tok_saved saved_;
};
