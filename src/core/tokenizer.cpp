// The process-wide tokenizer: one position in a NUL-terminated text, one token
// buffer, and a one-step push-back.  Every parser of the interpreter reads its
// words through it; nested parses save and restore the position.
#include "zanto/platform/break.h"
#include "zanto/core/tokenize.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

#include <cstring>


// Cuts command text into words, quoted strings and delimiters, one per call, with the state in one
// global. tok_begin sets the cursor; a fresh read skips blanks, notes the token's start in
// last_start and moves the cursor on. tok_unget undoes a read by rewinding to last_start or, for a
// token that was itself replayed, by marking the token buffer pending again. A nested parse
// overwrites this state, so it has to be saved before and put back after.
tok_state tok_st;

// The standard sets are spelled once: the tables below are built from the same text.
#define ZANTO_DELIMS_STD " \\\"'`~:;,<>/?!@|#$%^&*()-+=[]{}"
// Without - and +, so x-1 stays one word here, while the standard set gives x, - and 1.
#define ZANTO_DELIMS_NOMINUS " \\\"'`~:;,<>/?!@|#$%^&*()=[]{}"
const char tok_delims_std[] = ZANTO_DELIMS_STD;
const char tok_delims_nominus[] = ZANTO_DELIMS_NOMINUS;
const char tok_delims_notilde[] = " \\\"'`:;,<>/?!@|#$%^&*()-+=[]{}";
// Leaves out ~, ? and *, so x* or a?b stays whole; - still splits, so x1-x5 gives three tokens.
#define ZANTO_DELIMS_VARLIST " \\\"'`:;,<>/!@|#$%^&()-+=[]{}"
const char tok_delims_varlist[] = ZANTO_DELIMS_VARLIST;
const char tok_delims_dot[] = " \\\"'`~:;,<>/?!@|#$%^&*()-+=[]{}.";
// Slash, backslash, colon and dot do not split, which keeps a path in one token; a name with a
// blank needs quotes.
const char tok_delims_file[] = " \"'`;,<>()=[]{}|";
const char tok_delims_blank[] = " ";

namespace {

const char empty_text[] = "";

// A delimiter set as a table of 256 flags: the test of one character is one
// load instead of a scan of the set.  The NUL is never a delimiter.
struct delim_flags {
    bool flag[256] = {};
    constexpr explicit delim_flags(const char* set)
    {
        for (; *set != '\0'; ++set)
            flag[static_cast<unsigned char>(*set)] = true;
    }
};

constexpr delim_flags flags_std{ZANTO_DELIMS_STD};
constexpr delim_flags flags_nominus{ZANTO_DELIMS_NOMINUS};
constexpr delim_flags flags_blank{" "};
constexpr delim_flags flags_varlist{ZANTO_DELIMS_VARLIST};

// The sets the parsers pass most: a pointer test finds their table; any
// other set is scanned as before.
class delim_test {
public:
    // Compares addresses, not contents: a copy of a standard set gives the same answers through
    // the slower scan. Only the pointer is kept, so the set must outlive this object.
    explicit delim_test(const char* delims) : delims_(delims)
    {
        if (delims == tok_delims_std)
            flags_ = &flags_std;
        else if (delims == tok_delims_nominus)
            flags_ = &flags_nominus;
        else if (delims == tok_delims_blank)
            flags_ = &flags_blank;
        else if (delims == tok_delims_varlist)
            flags_ = &flags_varlist;
    }
    bool operator()(char c) const
    {
        if (flags_ != nullptr)
            return flags_->flag[static_cast<unsigned char>(c)];
        // strchr also finds the terminating NUL, so without the first test the end of the text
        // would count as a delimiter.
        return c != '\0' && std::strchr(delims_, c) != nullptr;
    }

private:
    const char* delims_;
    const delim_flags* flags_ = nullptr;
};

// Copies a quoted string starting at p (p at the opening quote or the
// backquote of a compound opening pair) into dst as one leading double quote
// and the inner text, at most `limit` characters in all.  Returns the
// position where reading stopped.
const char* read_quoted(const char* p, char* dst, std::size_t limit)
{
    // The leading quote lets callers tell a string from a bare word; the outer closing mark is
    // dropped. Input `"a `"b"' c"' gives "a `"b"' c, with the inner pair kept.
    std::size_t n = 0;
    dst[n++] = '"';
    if (p[0] == '`') {
        p += 2;
        int depth = 1;
        for (;;) {
            char c = p[0];
            if (c == '\0')
                break;
            if (c == '`' && p[1] == '"') {
                // A two-character mark is copied whole or not at all, so a cut never leaves half
                // of one.
                if (n + 2 > limit)
                    break;
                dst[n++] = '`';
                dst[n++] = '"';
                p += 2;
                ++depth;
                continue;
            }
            if (c == '"' && p[1] == '\'') {
                if (--depth == 0) {
                    p += 2;
                    break;
                }
                if (n + 2 > limit)
                    break;
                dst[n++] = '"';
                dst[n++] = '\'';
                p += 2;
                continue;
            }
            if (n + 1 > limit)
                break;
            dst[n++] = c;
            ++p;
        }
    } else {
        ++p;
        for (;;) {
            char c = p[0];
            if (c == '\0')
                break;
            if (c == '"') {
                ++p;
                break;
            }
            if (n + 1 > limit)
                break;
            dst[n++] = c;
            ++p;
        }
    }
    dst[n] = '\0';
    return p;
}

// The delimiters that join a following "=" into one token: <= >= == != ~=.
inline bool takes_equals(char c) { return c == '<' || c == '>' || c == '=' || c == '!' || c == '~'; }

inline bool at_cquote_open(const char* p) { return p[0] == '`' && p[1] == '"'; }

}  // namespace

// The text is not copied, so it must stay alive while tokens are read. Clearing last_start keeps
// tok_unget from moving back into the previous text.
void tok_begin(const char* text)
{
    tok_st.cursor = text ? text : empty_text;
    tok_st.last_start = nullptr;
    tok_st.pending = 0;
    tok_st.replayed = 0;
}

// Returns the shared token buffer, which a later read or tok_push overwrites. At the end of the
// text the token is empty. With the standard set a<=b gives a, <= and b.
char* tok_next(const char* delims)
{
    tok_state& t = tok_st;
    if (t.pending) {
        // A replayed token comes back as first cut, whatever set is passed now; the cursor stays
        // put.
        t.pending = 0;
        t.replayed = 1;
        return t.token;
    }
    t.replayed = 0;
    if (!t.cursor)
        t.cursor = empty_text;
    const char* p = t.cursor;
    while (*p == ' ')
        ++p;
    t.last_start = p;
    char c = p[0];
    t.token[0] = c;
    if (c == '\0') {
        t.cursor = p;
        return t.token;
    }
    // Must come before the delimiter test: the standard set holds both the quote and the backquote
    // and would return them as single characters.
    if (c == '"' || at_cquote_open(p)) {
        t.cursor = read_quoted(p, t.token, tok_maxlen);
        return t.token;
    }
    const delim_test is_delim(delims);
    if (is_delim(c)) {
        std::size_t n = 1;
        if (p[1] == '=' && takes_equals(c))
            t.token[n++] = '=';
        t.token[n] = '\0';
        t.cursor = p + n;
        return t.token;
    }
    std::size_t n = 0;
    while (p[0] != '\0' && (n == 0 || !is_delim(p[0]))) {
        if (n >= static_cast<std::size_t>(tok_maxlen))
            break;
        t.token[n++] = *p++;
    }
    t.token[n] = '\0';
    t.cursor = p;
    return t.token;
}

// Writes to the caller's buffer and lets quoted spans, and with keep_groups also bracketed ones,
// continue a word: with the standard set f(a, b)+1 then gives f(a, b) and +. The shared token
// buffer is left alone, so undoing a fresh read rests on the cursor rewind.
char* tok_next_grouped(char* buf, std::size_t size, const char* delims, bool keep_groups)
{
    tok_state& t = tok_st;
    if (!buf || size == 0)
        return buf;
    const std::size_t limit = size - 1;
    if (t.pending) {
        t.pending = 0;
        t.replayed = 1;
        std::size_t n = std::strlen(t.token);
        if (n > 502)
            n = 502;
        if (n > limit)
            n = limit;
        std::memcpy(buf, t.token, n);
        buf[n] = '\0';
        return buf;
    }
    t.replayed = 0;
    if (!t.cursor)
        t.cursor = empty_text;
    const char* p = t.cursor;
    while (*p == ' ')
        ++p;
    t.last_start = p;
    char c = p[0];
    if (c == '\0' || limit == 0) {
        buf[0] = '\0';
        t.cursor = p;
        return buf;
    }
    if (c == '"' || at_cquote_open(p)) {
        t.cursor = read_quoted(p, buf, limit);
        return buf;
    }
    const delim_test is_delim(delims);
    if (is_delim(c)) {
        std::size_t n = 1;
        buf[0] = c;
        if (p[1] == '=' && takes_equals(c) && limit >= 2)
            buf[n++] = '=';
        buf[n] = '\0';
        t.cursor = p + n;
        return buf;
    }
    std::size_t n = 0;
    buf[n++] = *p++;
    // Spans are tried before the delimiter test, since quotes and brackets are in the standard set
    // and would end the word. n never exceeds limit, so the room computed below cannot wrap
    // around.
    for (;;) {
        const char* span_end = nullptr;
        if (p[0] == '"') {
            span_end = tok_skip_quote(p, nullptr);
        } else if (at_cquote_open(p)) {
            span_end = tok_skip_cquote(p, nullptr);
        } else if (keep_groups && (p[0] == '(' || p[0] == '[')) {
            span_end = tok_skip_group(p, nullptr);
        }
        if (span_end) {
            // Copy the whole span, cut to the room left; the cursor still
            // moves past all of it.
            std::size_t len = static_cast<std::size_t>(span_end - p);
            std::size_t room = limit - n;
            std::size_t k = len < room ? len : room;
            std::memcpy(buf + n, p, k);
            n += k;
            p = span_end;
            continue;
        }
        if (p[0] == '\0' || is_delim(p[0]))
            break;
        if (n >= limit)
            break;
        buf[n++] = *p++;
    }
    buf[n] = '\0';
    t.cursor = p;
    return buf;
}

// After a fresh read the text is cut anew, so the next call may use another delimiter set;
// clearing last_start makes a second rewind in a row do nothing. After a replay the cursor had not
// moved, so setting the pending mark is enough.
void tok_unget()
{
    tok_state& t = tok_st;
    if (t.replayed) {
        t.replayed = 0;
        t.pending = 1;
        return;
    }
    if (t.last_start) {
        t.cursor = t.last_start;
        t.last_start = nullptr;
    }
}

// Makes text the next token without moving the cursor, so reading then resumes where it stood.
// Text beyond tok_maxlen is cut; null gives an empty token.
void tok_push(const char* text)
{
    tok_state& t = tok_st;
    if (text != t.token) {
        std::size_t n = text ? std::strlen(text) : 0;
        if (n > static_cast<std::size_t>(tok_maxlen))
            n = tok_maxlen;
        // memmove, because text may point inside the token buffer, for example just past its
        // leading quote.
        if (n)
            std::memmove(t.token, text, n);
        t.token[n] = '\0';
    }
    t.pending = 1;
    t.replayed = 0;
}

// Records the position only. tok_setpos drops any pending token, so a caller that must keep one
// uses tok_save and tok_restore.
void tok_getpos(tok_pos& pos)
{
    pos.cursor = tok_st.cursor;
    pos.last_start = tok_st.last_start;
}

void tok_setpos(const tok_pos& pos)
{
    tok_st.cursor = pos.cursor;
    tok_st.last_start = pos.last_start;
    tok_st.pending = 0;
    tok_st.replayed = 0;
}

void tok_save(tok_saved& s)
{
    s.cursor = tok_st.cursor;
    s.last_start = tok_st.last_start;
    s.pending = tok_st.pending;
    s.replayed = tok_st.replayed;
    std::memcpy(s.token, tok_st.token, sizeof s.token);
}

void tok_restore(const tok_saved& s)
{
    tok_st.cursor = s.cursor;
    tok_st.last_start = s.last_start;
    tok_st.pending = s.pending;
    tok_st.replayed = s.replayed;
    std::memcpy(tok_st.token, s.token, sizeof s.token);
}

const char* tok_rest()
{
    if (!tok_st.cursor)
        tok_st.cursor = empty_text;
    return tok_st.cursor;
}

const char* tok_laststart() { return tok_st.last_start; }

char tok_peekchar() { return tok_st.cursor ? *tok_st.cursor : '\0'; }

const char* tok_peek_nonblank()
{
    const char* p = tok_rest();
    while (*p == ' ')
        ++p;
    return p;
}

const char* tok_skip_run(char c)
{
    const char* p = tok_rest();
    // A NUL must not be matched, or the loop would run past the end of the text.
    if (c != '\0' && *p == c) {
        while (*p == c)
            ++p;
        tok_st.cursor = p;
    }
    return tok_st.cursor;
}

const char* tok_skip_white()
{
    const char* p = tok_rest();
    while (*p == ' ' || *p == '\t')
        ++p;
    tok_st.cursor = p;
    return p;
}

// Returns 0 with the name in dst, or 7197 when it is missing or too long. dst may be the token
// buffer itself, which is why the quoted branch uses memmove and the plain one can skip the copy.
int tok_filespec(char* dst)
{
    // A file name fills at most a 500-byte buffer.  A longer one is refused,
    // never cut: a file written under a shortened name would be another file.
    constexpr std::size_t maxname = 499;
    char* tok = tok_next(tok_delims_file);
    if (tok[0] == '"') {  // a quoted string (its inner text follows the quote)
        const char* inner = tok + 1;
        const std::size_t n = std::strlen(inner);
        if (n > maxname) {
            dst[0] = '\0';
            return 7197;
        }
        std::memmove(dst, inner, n);
        dst[n] = '\0';
        return n == 0 ? 7197 : 0;
    }
    const std::size_t n = std::strlen(tok);
    if (n > maxname) {
        dst[0] = '\0';
        return 7197;
    }
    if (dst != tok) {
        std::memcpy(dst, tok, n);
        dst[n] = '\0';
    }
    if (dst[0] == '\0' || dst[0] == ',' || dst[0] == ')')
        return 7197;
    return 0;
}

// Passing NUL asks for the end of the text. For other characters the token must be exactly one
// long, so = does not accept ==. On a match the result is that of brk_poll.
int tok_expect(char c)
{
    const char* tok = tok_next(tok_delims_std);
    if (tok[0] != c || (c != '\0' && tok[1] != '\0'))
        return err_msg(198);
    return brk_poll();
}

// Finds a quoted string's bounds in place, so the token buffer does not limit its length. Null
// text means starting at last_start, and success then moves the cursor past the closing mark; with
// text given the tokenizer state is untouched. inner_end points at the closing mark, and each
// output pointer may be null.
int tok_quoted_span(const char* text, const char** inner_start, const char** inner_end, const char** after)
{
    auto fail = [&] {
        if (inner_start)
            *inner_start = nullptr;
        if (inner_end)
            *inner_end = nullptr;
        if (after)
            *after = nullptr;
        return 1;
    };
    const char* p = text ? text : tok_st.last_start;
    if (!p)
        return fail();
    while (*p == ' ')
        ++p;
    const char *is = nullptr, *ie = nullptr, *af = nullptr;
    if (at_cquote_open(p)) {
        is = p + 2;
        int depth = 1;
        const char* q = is;
        while (q[0] != '\0') {
            if (at_cquote_open(q)) {
                ++depth;
                q += 2;
            } else if (q[0] == '"' && q[1] == '\'') {
                if (--depth == 0)
                    break;
                q += 2;
            } else {
                ++q;
            }
        }
        if (depth != 0)
            return fail();
        ie = q;
        af = q + 2;
    } else if (p[0] == '"') {
        is = p + 1;
        const char* q = std::strchr(is, '"');
        if (!q)
            return fail();
        ie = q;
        af = q + 1;
    } else {
        return fail();
    }
    if (inner_start)
        *inner_start = is;
    if (inner_end)
        *inner_end = ie;
    if (after)
        *after = af;
    if (!text) {
        tok_st.cursor = af;
        tok_st.last_start = nullptr;
        tok_st.pending = 0;
        tok_st.replayed = 0;
    }
    return 0;
}

// Expects p at the opening quote. An unterminated string yields the end of the text, not null.
const char* tok_skip_quote(const char* p, int* unterminated)
{
    const char* q = std::strchr(p + 1, '"');
    if (!q) {
        if (unterminated)
            *unterminated = 1;
        return p + std::strlen(p);
    }
    if (unterminated)
        *unterminated = 0;
    return q + 1;
}

const char* tok_skip_cquote(const char* p, int* depth_out)
{
    int depth = 1;
    p += 2;
    while (p[0] != '\0' && depth > 0) {
        if (at_cquote_open(p)) {
            ++depth;
            p += 2;
        } else if (p[0] == '"' && p[1] == '\'') {
            --depth;
            p += 2;
        } else {
            ++p;
        }
    }
    if (depth_out)
        *depth_out = depth;
    return p;
}

// Round and square brackets share one depth count: for (a[1],b) it runs 1, 2, 1, 0. Quoted spans
// are jumped over, so a parenthesis inside a string closes nothing.
const char* tok_skip_group(const char* p, int* unclosed)
{
    int depth = 1;
    ++p;
    while (p[0] != '\0') {
        char c = p[0];
        if (c == '(' || c == '[') {
            ++depth;
            ++p;
        } else if (c == ')' || c == ']') {
            ++p;
            if (--depth == 0) {
                if (unclosed)
                    *unclosed = 0;
                return p;
            }
        } else if (at_cquote_open(p)) {
            int d = 0;
            p = tok_skip_cquote(p, &d);
            if (d != 0)
                break;
        } else if (c == '"') {
            int u = 0;
            p = tok_skip_quote(p, &u);
            if (u)
                break;
        } else {
            ++p;
        }
    }
    if (unclosed)
        *unclosed = 1;
    return p + std::strlen(p);
}

bool tok_isdelim(char c, const char* delims) { return delim_test(delims)(c); }
