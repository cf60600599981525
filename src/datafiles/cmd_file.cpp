// The file command: programs open files under handle names and read and
// write them as text lines or binary values, through a 512-byte buffer.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/core/class_hooks.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/datafiles/filecmd.h"
#include "zanto/core/fileio.h"
#include "zanto/core/graph_hooks.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "dta_private.h"

// What open accepts after the handle name: a using file, which is required, and options, but no
// variables, if or in. file_open takes the handle name off the line itself and hands the rest to
// prs_standard with this description.
constexpr prs_spec file_open_syntax{.varlist = prs_notallowed,
                                    .if_clause = prs_notallowed,
                                    .in_range = prs_notallowed,
                                    .using_file = prs_required,
                                    .options = prs_allowed};

// The state the subcommands share: the open handles by name, a counter that goes up with each
// open, and temp_exist, which lets fcmd_closetemp return at once when no temporary handle is open.
fcmd_state_t fcmd_state;

namespace {

// The transfer size of the buffered calls below. The buffer in fcmd_handle must hold at least this
// many bytes, since they fill and flush it up to this bound.
constexpr int BUFSZ = 512;


bool is_temp(const std::string& n) { return n.size() >= 2 && n[0] == '_' && n[1] == '_'; }

// A simple cursor over the command line.
struct cursor {
    std::string s;
    // Next character to read. It may equal s.size(), so code that looks at s[i] first tests it or
    // calls done(), which also skips the blanks before the next element.
    std::size_t i = 0;
    void skip()
    {
        while (i < s.size() && s[i] == ' ')
            ++i;
    }
    bool done()
    {
        skip();
        return i >= s.size();
    }
    std::string word()  // up to a blank
    {
        skip();
        const std::size_t b = i;
        while (i < s.size() && s[i] != ' ')
            ++i;
        return s.substr(b, i - b);
    }
    // Stops at the first other character without consuming it: in _skip(3) it returns _skip and
    // leaves the parenthesis at i for directive_arg. The result is empty when no such character
    // follows.
    std::string name()  // letters, digits and "_"
    {
        skip();
        const std::size_t b = i;
        while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_'))
            ++i;
        return s.substr(b, i - b);
    }
};

// w is an abbreviation of full of at least min characters.
bool abbrev(const std::string& w, const char* full, std::size_t min)
{
    const std::size_t n = std::strlen(full);
    return w.size() >= min && w.size() <= n && std::strncmp(w.c_str(), full, w.size()) == 0;
}

bool host_little() { return !dta_detail::host_bigendian(); }

// Bytes of a value of n bytes in native order reversed as the handle's byte
// order requires on the way to or from the file.
void to_file_order(const fcmd_handle& h, unsigned char* p, int n)
{
    // Border 2 means low byte first; another value means high byte first. Reversal is its own
    // inverse, so reading and writing share this function. A single byte has no order to change.
    const bool want_lsb_first = h.border == 2;
    if (n > 1 && want_lsb_first != host_little())
        std::reverse(p, p + n);
}

int check_name(const std::string& w)
{
    // _all is refused as a handle name because file_close reads it as a request to close
    // everything.
    if (!dta_detail::valid_name(w) || w == "_all") {
        out_textin(OUT_ERROR, "\"" + w + "\" invalid file-handle name");
        out_nl();
        return 198;
    }
    return 0;
}

// On success *out points at the handle stored in fcmd_state, so changes made through it last. It
// must not be used after drop has erased the entry.
int find(const std::string& w, fcmd_handle** out)
{
    if (int rc = check_name(w))
        return rc;
    auto it = fcmd_state.handles.find(w);
    if (it == fcmd_state.handles.end()) {
        out_textin(OUT_ERROR, "file handle ");
        return err_notfound(w.c_str());
    }
    *out = &it->second;
    return 0;
}

// Closes the descriptor, releases the hold and erases the entry without writing buffered output:
// callers flush first. temp_exist is worked out afresh, as another temporary handle may remain.
void drop(const std::string& name)
{
    auto it = fcmd_state.handles.find(name);
    if (it == fcmd_state.handles.end())
        return;
    if (it->second.fd >= 0)
        plat_close(it->second.fd);
    fio_release(it->second.hold);
    fcmd_state.handles.erase(it);
    fcmd_state.temp_exist = std::any_of(fcmd_state.handles.begin(), fcmd_state.handles.end(),
                                        [](const auto& e) { return is_temp(e.first); });
}

// A write through the handle failed: the Break that stopped it, "insufficient
// disk space" (699) when the disk or device is full, else the I/O error 691.
int write_failed(const fcmd_handle& h)
{
    if (break_rc)
        return break_rc;
    return h.nospace ? err_file(699, nullptr) : err_msg(691);
}

// ---------------------------------------------------------------- open etc.

int file_open(cursor& c)
{
    const std::string hname = c.name();
    {
        // The name must end at a blank.
        if (c.i < c.s.size() && c.s[c.i] != ' ') {
            // name() stops at the first foreign character: for a-b it gives a, and word() adds -b
            // so that the message shows the whole word. check_name prints its own message when it
            // fails, so a message is added here only in the other case.
            const std::string bad = hname + c.word();
            return check_name(bad) ? 198 : out_errline("\"" + bad + "\" invalid file-handle name\n", 198);
        }
    }
    if (int rc = check_name(hname))
        return rc;
    if (fcmd_state.handles.count(hname))
        return out_errline("file handle " + hname + " already exists\n", 110);

    tok_stateguard guard;
    const std::string rest = c.s.substr(c.i);
    tok_begin(rest.c_str());
    prs_spec_reset();
    if (int rc = prs_standard(file_open_syntax))
        return rc;
    const bool rd = prs_opt_find(false, 1, "read") != 0;
    const bool wr = prs_opt_find(false, 1, "write") != 0;
    const bool text = prs_opt_find(false, 4, "text") != 0;
    const bool binary = prs_opt_find(false, 1, "binary") != 0;
    const bool replace = prs_opt_find(false, 7, "replace") != 0;
    const bool append = prs_opt_find(false, 6, "append") != 0;
    prs_opt_find(false, 3, "all");
    if (int rc = prs_opt_check())
        return rc;
    if (!rd && !wr)
        return out_errline("option -read- and/or -write- required\n", 198);

    fcmd_handle h;
    // Modes are 1 for read, 2 for write and 3 for both; types are 0 for text and 1 for binary.
    // Text is the default and also wins when both are named.
    h.mode = static_cast<std::uint8_t>(rd && wr ? 3 : rd ? 1 : 2);
    h.type = static_cast<std::uint8_t>(text ? 0 : binary ? 1 : 0);
    // Made absolute when that fits a file name (a name is never cut); a URL
    // stays as it is.
    std::string file = prs_cmd.using_name;
    if (!fio_isurl(file.c_str())) {
        char full[PATH_BUFSIZE];
        lex_copyn(full, file.c_str(), sizeof full);
        fname_absolute(full);
        file = full;
    }
    int fd = -1;
    // In write mode replace outranks append. The append flag is kept on the handle so that
    // file_seek can refuse to move it. A negative descriptor carries the return code with its sign
    // turned.
    if (h.mode == 2) {
        if (replace || !append) {
            fd = fio_open(file.c_str(), FIO_WRITE | (replace ? FIO_REPLACE : 0));
            if (fd < 0)
                return -fd;
        } else {
            fd = fio_openappend(file.c_str(), 0);
            if (fd < 0)
                return break_rc ? break_rc : -fd;
            h.append = 1;
        }
    } else if (h.mode == 1) {
        fd = fio_open(file.c_str(), 0);
        if (fd < 0)
            return -fd;
    } else {
        fd = fio_openupdate(file.c_str(), 0);
        if (fd < 0)
            return break_rc ? break_rc : -fd;
    }
    h.fd = fd;
    // While the handle is open, no other command may replace its file.
    h.hold = fio_hold(fd);
    // The mark grows with each open. It gives file_query its newest-first order and tells
    // fcmd_closetemp which handles came after a given moment.
    h.level_mark = ++fcmd_state.counter;
    if (is_temp(hname))
        fcmd_state.temp_exist = true;
    fcmd_state.handles.emplace(hname, h);
    return 0;
}

int file_close(cursor& c)
{
    const std::string w = c.word();
    if (w == "_all") {
        if (!c.done())
            return err_msg(198);
        fcmd_closeall();
        return 0;
    }
    fcmd_handle* h = nullptr;
    if (int rc = find(w, &h))
        return rc;
    if (!c.done())
        return err_msg(198);
    // The flush result and a copy of the handle are taken before drop destroys the entry, because
    // write_failed needs the copy's nospace. The handle goes away even when the last write fails,
    // and the error is still returned.
    const bool failed = fcmd_flush(*h);
    const fcmd_handle was = *h;
    drop(w);
    return failed ? write_failed(was) : 0;
}

int file_query(cursor& c)
{
    if (!c.done())
        return err_msg(198);
    res_r_clear();
    int n = 0;
    char line[200];
    // Newest handle first, as the named-object store keeps them: the creation
    // counter orders them, not their names.
    std::vector<const std::pair<const std::string, fcmd_handle>*> order;
    order.reserve(fcmd_state.handles.size());
    for (const auto& entry : fcmd_state.handles)
        order.push_back(&entry);
    std::sort(order.begin(), order.end(),
              [](const auto* a, const auto* b) { return a->second.level_mark > b->second.level_mark; });
    for (const auto* entry : order) {
        const std::string& name = entry->first;
        const fcmd_handle& h = entry->second;
        std::snprintf(line, sizeof line, "%-6s %-5s %s", h.type ? "binary" : "text",
                      h.mode == 1   ? "read"
                      : h.mode == 2 ? "write"
                                    : "r/w",
                      name.c_str());
        out_textin(OUT_TEXT, line);
        out_nl();
        ++n;
    }
    res_r_scalar("N", n);
    return 0;
}

int file_set(cursor& c)
{
    fcmd_handle* h = nullptr;
    if (int rc = find(c.word(), &h))
        return rc;
    if (c.word() != "byteorder")
        return err_msg(198);
    const std::string o = c.word();
    int b = 0;
    if (o == "hilo" || o == "1")
        b = 1;
    else if (o == "lohi" || o == "2")
        b = 2;
    else
        return err_msg(198);
    if (!c.done())
        return err_msg(198);
    if (h->type == 0)
        return out_errline("may not set byte order for text file\n", 109);
    // Takes effect for values converted from now on, since to_file_order looks at border for each
    // value. Output already in the buffer keeps the order it was written in.
    h->border = static_cast<std::uint8_t>(b);
    return 0;
}

// Drops buffered input or writes buffered output before a move.
bool settle(fcmd_handle& h)
{
    if (h.bufisoutput) {
        if (fcmd_flush(h))
            return true;
    }
    // Buffered input can simply be dropped although the descriptor stands past it, because
    // file_seek then moves to a place counted from the start or the end of the file, not from the
    // current position.
    h.pos = h.len = 0;
    h.eof = 0;
    h.txt_col = 0;
    return false;
}

int file_seek(cursor& c)
{
    res_r_clear();
    fcmd_handle* h = nullptr;
    const std::string hname = c.word();
    if (int rc = find(hname, &h))
        return rc;
    const std::string w = c.word();
    if (!c.done())
        return err_msg(198);
    if (h->error)
        return err_msg(691);
    if (h->append)
        return out_errline("may not seek in write-append file\n", 651);
    if (abbrev(w, "query", 1)) {
        // The descriptor differs from the program's position by what the buffer holds, and
        // fcmd_tell supplies the difference: after 512 bytes were read and 100 consumed, 512 - 412
        // gives 100. Nothing is moved or flushed.
        const std::int64_t p = plat_seek(h->fd, 0, 1);
        res_r_scalar("loc", p < 0 ? ds_missval(0) : double(p + fcmd_tell(*h)));
        return 0;
    }
    std::int64_t target = 0;
    int whence = 0;
    if (w == "tof") {
        target = 0;
    } else if (w == "eof") {
        whence = 2;
    } else {
        char* end = nullptr;
        const double v = std::strtod(w.c_str(), &end);
        // The negated range test also turns away NaN, which strtod returns for the word nan. A
        // fraction passes and is cut: 10.5 seeks to 10.
        if (w.empty() || *end || !(v >= 0 && v <= 2147483647.0))
            return err_msg(198);
        target = static_cast<std::int64_t>(v);
        const std::int64_t size = plat_filesize(h->fd);
        // The bound allows for output that is still in the buffer and not yet part of the size on
        // disk: size 1000 with 40 bytes pending admits targets up to 1040. A negative size skips
        // the test.
        const std::int64_t logical_end = size + (h->bufisoutput ? h->pos : 0);
        if (size >= 0 && target > std::max(size, logical_end))
            return err_msg(651);
    }
    if (settle(*h))
        return err_msg(691);
    const std::int64_t r = plat_seek(h->fd, target, whence);
    if (r < 0) {
        char num[40];
        nfmt_formatton("%12.0g", double(target), num, sizeof num);
        const char* p = num;
        while (*p == ' ')
            ++p;
        return out_errline("file handle " + hname + ":  cannot seek to " + p + "\n", 198);
    }
    res_r_scalar("loc", double(r));
    return 0;
}

int file_debug(cursor& c)
{
    fcmd_handle* h = nullptr;
    if (int rc = find(c.word(), &h))
        return rc;
    if (!c.done())
        return err_msg(198);
    char line[200];
    std::snprintf(line, sizeof line, "fd=%d, mode=%s, type=%s, border=%d", h->fd,
                  h->mode == 1   ? "r"
                  : h->mode == 2 ? "w"
                  : h->mode == 3 ? "rw"
                                 : "X",
                  h->type == 0   ? "txt"
                  : h->type == 1 ? "bin"
                                 : "X",
                  h->border);
    out_textin(OUT_TEXT, line);
    out_nl();
    std::snprintf(line, sizeof line, "  pos=%d len=%d eof=%d bufisoutput=%d", h->pos, h->len, h->eof, h->bufisoutput);
    out_text(line);
    out_nl();
    std::snprintf(line, sizeof line, "  txt_col=%d", h->txt_col);
    out_text(line);
    out_nl();
    return 0;
}

// The handle named next, checked for reading or for writing and turned to
// that direction: 0 with h set, or a return code after its message.
int access(cursor& c, bool writing, fcmd_handle*& h)
{
    const std::string name = c.name();
    if (int rc = find(name, &h))
        return rc;
    if (!writing && h->mode == 2)
        return out_errline("may not read from write-only file handle " + name + "\n", 198);
    if (writing && h->mode == 1)
        return out_errline("may not write to read-only file handle " + name + "\n", 198);
    if (h->error)
        return err_msg(691);
    // A read-write handle has one buffer for both directions, so a change of direction goes
    // through fcmd_turn, which empties the buffer and puts the descriptor at the logical position.
    // A write-only handle skips this; fcmd_write marks its buffer as output on the first write.
    if (h->mode == 3 && h->bufisoutput != (writing ? 1 : 0)) {
        if (fcmd_turn(*h, writing ? 1 : 0))
            return err_msg(691);
    }
    return 0;
}

// ---------------------------------------------------------------- elements

// A string in double quotes (simple or compound) at c.i: its text, false when
// there is none or it is unbalanced.
bool quoted(cursor& c, std::string& text, bool& bad)
{
    // Both failures return false and leave c.i in place. bad separates an unbalanced quote from an
    // element that is not a quoted string, so callers know when to try another kind.
    bad = false;
    const std::string& s = c.s;
    if (c.i < s.size() && s[c.i] == '"') {
        const std::size_t e = s.find('"', c.i + 1);
        if (e == std::string::npos) {
            bad = true;
            return false;
        }
        text = s.substr(c.i + 1, e - c.i - 1);
        c.i = e + 1;
        return true;
    }
    if (c.i + 1 < s.size() && s[c.i] == '`' && s[c.i + 1] == '"') {
        int depth = 0;
        const char* after = tok_skip_cquote(s.c_str() + c.i, &depth);
        if (depth != 0) {
            bad = true;
            return false;
        }
        const std::size_t end = static_cast<std::size_t>(after - s.c_str());
        // end lies after the closing pair, so two characters are taken off at either side: for
        // `"ab"' starting at 0, end is 6 and the text is the 2 characters from index 2.
        text = s.substr(c.i + 2, end - 2 - c.i - 2);
        c.i = end;
        return true;
    }
    return false;
}

// "(" ... ")" at c.i with quotes respected: the text inside.
bool paren(cursor& c, std::string& inner)
{
    const std::string& s = c.s;
    if (c.i >= s.size() || s[c.i] != '(')
        return false;
    int depth = 0;
    // A parenthesis inside quotes does not count: in ("a)" + b) the first closing one is skipped
    // and the last one matches. c.i moves only on success.
    bool inq = false;
    for (std::size_t j = c.i; j < s.size(); ++j) {
        const char ch = s[j];
        if (ch == '"')
            inq = !inq;
        if (inq)
            continue;
        if (ch == '(')
            ++depth;
        else if (ch == ')' && --depth == 0) {
            inner = s.substr(c.i + 1, j - c.i - 1);
            c.i = j + 1;
            return true;
        }
    }
    return false;
}

// The optional or required "(#)" of a directive, right after its word.
// 0 with *value set (unchanged when absent and optional), or 198.
int directive_arg(cursor& c, bool required, long* value)
{
    // The parenthesis must follow the word at once; a blank in between counts as no argument.
    if (c.i >= c.s.size() || c.s[c.i] != '(')
        return required ? err_msg(198) : 0;
    std::string inner;
    if (!paren(c, inner))
        return err_msg(198);
    std::size_t a = inner.find_first_not_of(' '), b = inner.find_last_not_of(' ');
    if (a == std::string::npos)
        return err_msg(198);
    const std::string t = inner.substr(a, b - a + 1);
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (*end || t.empty())
        return err_msg(198);
    *value = v;
    return 0;
}

// Long writes stop at a Break.
int write_rep(fcmd_handle& h, const std::string& bytes, long reps)
{
    // A count of 0, as from _dup(0), writes nothing. A Break between copies leaves those already
    // handed to fcmd_write in place.
    for (long k = 0; k < reps; ++k) {
        if (fcmd_write(h, bytes.data(), long(bytes.size())))
            return write_failed(h);
        if (int rc = brk_poll())
            return rc;
    }
    return 0;
}

int write_n(fcmd_handle& h, char ch, long n)
{
    // Writing in chunks means that a huge count needs no huge string and can be interrupted. An n
    // of 0 or less writes nothing, which _column relies on when the line is already past the
    // column.
    const std::string chunk(65536, ch);
    while (n > 0) {
        const long k = std::min<long>(n, long(chunk.size()));
        if (fcmd_write(h, chunk.data(), k))
            return write_failed(h);
        if (int rc = brk_poll())
            return rc;
        n -= k;
    }
    return 0;
}

// a * b for counts, held at a bound far beyond any sensible file size so
// that nothing overflows.
long times(long a, long b)
{
    constexpr long cap = 1L << 40;
    if (a <= 0 || b <= 0)
        return 0;
    return a > cap / b ? cap : a * b;
}

// An expression "(...)" compiled as either kind; 0 or the compiler's code.
int compile(const std::string& text, int kind, expr_code& code) { return expr_compile_text(&code, text, kind); }

// The expression in parentheses at the cursor, compiled: r(198) without the
// parentheses, r(109) when it is not of the wanted kind (0 a number, 1 a
// string; -1 either).
int paren_expr(cursor& c, int wanted, expr_code& code)
{
    std::string inner;
    if (!paren(c, inner))
        return err_msg(198);
    if (int rc = compile(inner, EXPR_KIND_ANY, code))
        return rc;
    if (wanted >= 0 && code.kind != wanted)
        return err_msg(109);
    return 0;
}

// expr_evalstr is given no size, so the buffer is made for the macro length but at least 4096
// bytes, with 64 to spare.
std::vector<char> strbuf() { return std::vector<char>(std::max<std::size_t>(mac_macrolen(), 4096) + 64, 0); }

int text_write(cursor& c, fcmd_handle& h)
{
    // Elements are handled from left to right. rep is the repeat count of the next written element
    // and goes back to 1 after it. _dup and a format leave it standing, so _dup(2) %5.1f (x)
    // writes the formatted value twice.
    long rep = 1;
    std::string fmt;  // empty: the default %10.0g, written without blanks
    while (!c.done()) {
        const char ch = c.s[c.i];
        std::string text;
        bool bad = false;
        if (quoted(c, text, bad)) {
            if (int rc = write_rep(h, text, rep))
                return rc;
            rep = 1;
            continue;
        }
        if (bad)
            return err_quotes();
        if (ch == '(') {
            expr_code code{};
            if (int rc = paren_expr(c, -1, code))
                return rc;
            std::string out;
            if (code.kind == 1) {
                auto buf = strbuf();
                expr_evalstr(&code, 1, buf.data());
                out = buf.data();
                // A string takes just width and alignment from the format: it is padded but not
                // cut. Width 8 with 5 characters leaves 3 blanks, which centring divides into 1
                // before and 2 after.
                if (!fmt.empty()) {
                    nfmt_spec sp;
                    nfmt_parse(fmt.c_str(), NFMT_ANY + NFMT_CENTRE, &sp);
                    const int w = sp.width + sp.extra;
                    if (int(out.size()) < w) {
                        const std::size_t pad = std::size_t(w) - out.size();
                        if (sp.just == -1)
                            out += std::string(pad, ' ');
                        else if (sp.just == 0)
                            out = std::string(pad / 2, ' ') + out + std::string(pad - pad / 2, ' ');
                        else
                            out = std::string(pad, ' ') + out;
                    }
                }
            } else {
                const double v = expr_evalnum(&code, 1);
                if (fmt.empty()) {
                    nfmt_formatto("%10.0g", v, out);
                    // The default format pads to 10 characters, and the blanks are trimmed so that
                    // 5 is written as a single character. A format given on the command keeps its
                    // padding.
                    const std::size_t a = out.find_first_not_of(' '), b = out.find_last_not_of(' ');
                    out = a == std::string::npos ? std::string() : out.substr(a, b - a + 1);
                } else {
                    nfmt_formatto(fmt.c_str(), v, out);
                }
            }
            if (int rc = write_rep(h, out, rep))
                return rc;
            rep = 1;
            fmt.clear();
            continue;
        }
        if (ch == '%') {
            const std::string w = c.word();
            if (nfmt_parse(w.c_str(), NFMT_ANY + NFMT_CENTRE, nullptr) != 0)
                return err_msg(120);
            fmt = w;
            continue;
        }
        if (ch != '_')
            return err_msg(198);
        const std::string w = c.name();
        long arg = 1;
        if (w == "_dup") {
            if (int rc = directive_arg(c, true, &arg))
                return rc;
            if (arg < 0)
                return err_msg(198);
            rep = times(rep, arg);
            continue;
        }
        if (w == "_char") {
            if (int rc = directive_arg(c, true, &arg))
                return rc;
            if (arg < 0 || arg > 255)
                return err_msg(198);
            if (int rc = write_rep(h, std::string(1, char(arg)), rep))
                return rc;
        } else if (abbrev(w, "_newline", 2)) {
            if (int rc = directive_arg(c, false, &arg))
                return rc;
            // The counts multiply: _dup(2) _newline(3) writes 6 line ends.
            if (int rc = write_rep(h, "\r\n", times(rep, arg)))
                return rc;
            // The reset follows the write because fcmd_write adds the bytes of the line end to
            // txt_col; done earlier, the next _column would be off by them.
            h.txt_col = 0;
        } else if (w == "_tab") {
            if (int rc = directive_arg(c, false, &arg))
                return rc;
            if (int rc = write_n(h, '\t', times(rep, arg)))
                return rc;
        } else if (w == "_skip") {
            if (int rc = directive_arg(c, true, &arg))
                return rc;
            if (int rc = write_n(h, ' ', times(rep, arg)))
                return rc;
        } else if (abbrev(w, "_column", 4)) {
            if (int rc = directive_arg(c, true, &arg))
                return rc;
            // txt_col counts the bytes written on the line. With 4 written, _column(10) needs 10 -
            // 4 - 1 = 5 blanks, so that the next character is the tenth. A column already passed
            // gives 0 or less and writes nothing.
            if (int rc = write_n(h, ' ', std::max(arg, 0L) - h.txt_col - 1))
                return rc;
        } else if (w == "_page") {
            if (int rc = directive_arg(c, false, &arg))
                return rc;
            if (int rc = write_n(h, '\f', times(rep, arg)))
                return rc;
            h.txt_col = 0;
        } else {
            return err_msg(198);
        }
        rep = 1;
    }
    return 0;
}

// A binary format word: kind 's' (n bytes of string), 'z' (real), 'b'
// (storage coding), 'S' (signed), 'U' (unsigned); 0 when valid.
struct binfmt {
    char kind = 0;
    int n = 0;
};

int parse_binfmt(const std::string& w, binfmt& f)
{
    if (w.empty() || w[0] != '%')
        return err_msg(198);
    auto bad = [&] { return out_errline(w + ":  invalid binary format\n", 198); };
    const std::string t = w.substr(1);
    if (t == "4z" || t == "8z") {
        f.kind = 'z';
        f.n = t[0] - '0';
        return 0;
    }
    // The b in second place decides: 2bs is a signed integer of two bytes, while 12s goes on to
    // the string form below.
    if (t.size() >= 2 && (t[0] == '1' || t[0] == '2' || t[0] == '4') && t[1] == 'b') {
        f.n = t[0] - '0';
        if (t.size() == 2) {
            f.kind = 'b';
            return 0;
        }
        if (t == std::string(1, t[0]) + "bs") {
            f.kind = 'S';
            return 0;
        }
        if (t == std::string(1, t[0]) + "bu") {
            f.kind = 'U';
            return 0;
        }
        return bad();
    }
    if (t.size() >= 2 && t.back() == 's' && t[0] != '0' &&
        std::all_of(t.begin(), t.end() - 1, [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); }) &&
        t.size() <= 12) {
        const long n = std::strtol(t.c_str(), nullptr, 10);
        if (n >= 1 && n <= long(mac_macrolen()) - 1) {
            f.kind = 's';
            f.n = int(n);
            return 0;
        }
    }
    return bad();
}

// An integer of n bytes (1, 2 or 4), signed or not, in native order.
template <bool Signed>
using int_of_size1 = std::conditional_t<Signed, std::int8_t, std::uint8_t>;
template <bool Signed>
using int_of_size2 = std::conditional_t<Signed, std::int16_t, std::uint16_t>;
template <bool Signed>
using int_of_size4 = std::conditional_t<Signed, std::int32_t, std::uint32_t>;

template <class I>
void put_integer(double v, unsigned char* out)
{
    const I a = static_cast<I>(v);
    std::memcpy(out, &a, sizeof a);
}

template <class I>
double get_integer(const unsigned char* p)
{
    I a;
    std::memcpy(&a, p, sizeof a);
    return a;
}

// v must already be a whole number within the type's range.
template <bool Signed>
void store_integer(int n, double v, unsigned char* out)
{
    if (n == 1)
        put_integer<int_of_size1<Signed>>(v, out);
    else if (n == 2)
        put_integer<int_of_size2<Signed>>(v, out);
    else
        put_integer<int_of_size4<Signed>>(v, out);
}

template <bool Signed>
double load_integer(int n, const unsigned char* p)
{
    return n == 1   ? get_integer<int_of_size1<Signed>>(p)
           : n == 2 ? get_integer<int_of_size2<Signed>>(p)
                    : get_integer<int_of_size4<Signed>>(p);
}

// The bytes of x in native order for a numeric binary format.
void encode(const binfmt& f, double x, unsigned char* out)
{
    const bool miss = !(x < ds_missval(0));  // missing values and NaN
    if (f.kind == 'z') {
        if (f.n == 8)
            std::memcpy(out, &x, 8);
        else
            ds_storenum(DS_FLOAT, out, x);
        return;
    }
    if (f.kind == 'b') {
        ds_storenum(f.n == 1 ? DS_BYTE : f.n == 2 ? DS_INT : DS_LONG, out, x);
        return;
    }
    // The integer formats: a missing value becomes the largest value, any
    // other is truncated and held within the type's range.
    if (f.kind == 'S') {
        const double lim = f.n == 1 ? 127.0 : f.n == 2 ? 32767.0 : 2147483647.0;
        // With %1bs, 300.7 becomes 127, -1.9 becomes -1 and -500 becomes -127; the type's lowest
        // value, -128, is not produced.
        store_integer<true>(f.n, miss ? lim : std::clamp(std::trunc(x), -lim, lim), out);
        return;
    }
    const double lim = f.n == 1 ? 255.0 : f.n == 2 ? 65535.0 : 4294967295.0;
    // With %1bu, 300 becomes 255 and -5 becomes 0. As a missing value also gives 255, reading it
    // back yields 255 and not a missing value.
    store_integer<false>(f.n, miss ? lim : x < 0 ? 0.0 : std::min(std::trunc(x), lim), out);
}

// Expects the bytes in native order, so binary_read calls to_file_order first. The integer kinds
// return the plain number, including the largest.
double decode(const binfmt& f, const unsigned char* p)
{
    switch (f.kind) {
    case 'z':
        if (f.n == 8) {
            double d;
            std::memcpy(&d, p, 8);
            return d;
        }
        return ds_loadnum(DS_FLOAT, p);
    case 'b': return ds_loadnum(f.n == 1 ? DS_BYTE : f.n == 2 ? DS_INT : DS_LONG, p);
    case 'S': return load_integer<true>(f.n, p);
    default: return load_integer<false>(f.n, p);
    }
}

int binary_write(cursor& c, fcmd_handle& h)
{
    long rep = 1;
    while (!c.done()) {
        // The word and its count are joined, as in _dup(3), so the prefix is tested here before
        // word() would take both as a format.
        if (c.s.compare(c.i, 4, "_dup") == 0) {
            c.i += 4;
            long arg = 0;
            if (int rc = directive_arg(c, true, &arg))
                return rc;
            if (arg < 0)
                return err_msg(198);
            rep = times(rep, arg);
            continue;
        }
        binfmt f;
        if (int rc = parse_binfmt(c.word(), f))
            return rc;
        c.skip();
        std::string bytes;
        if (f.kind == 's') {
            std::string text;
            bool bad = false;
            if (!quoted(c, text, bad)) {
                if (bad)
                    return err_quotes();
                expr_code code{};
                if (int rc = paren_expr(c, 1, code))
                    return rc;
                auto buf = strbuf();
                expr_evalstr(&code, 1, buf.data());
                text = buf.data();
            }
            // The field has exactly f.n bytes: longer text is cut and shorter text is filled up
            // with zero bytes. With %5s, ab is written as ab and three zeros.
            bytes.assign(std::size_t(f.n), '\0');
            std::memcpy(bytes.data(), text.data(), std::min<std::size_t>(text.size(), std::size_t(f.n)));
        } else {
            expr_code code{};
            if (int rc = paren_expr(c, 0, code))
                return rc;
            unsigned char b[8] = {};
            encode(f, expr_evalnum(&code, 1), b);
            to_file_order(h, b, f.n);
            bytes.assign(reinterpret_cast<char*>(b), std::size_t(f.n));
        }
        if (int rc = write_rep(h, bytes, rep))
            return rc;
        rep = 1;
    }
    return 0;
}

// One text line: the text and the kind of its end.
int read_line(fcmd_handle& h, std::string& out, const char** kind)
{
    // One byte of the macro length is kept back for the terminator. A longer line comes back in
    // pieces, and kind is split for a piece that was cut off. The function returns 0 with kind
    // set, 691 after an I/O error or 1 after a Break.
    const std::size_t room = mac_macrolen() > 1 ? mac_macrolen() - 1 : 0;
    out.clear();
    int rc = fcmd_fill(h);
    if (rc == 902 || rc == 1)
        return rc == 902 ? 691 : rc;
    // The kind is eof only when the file ends before the first byte. Once text has been taken, a
    // file that ends without a line end gives none, so the last line is not lost.
    if (rc == 100) {
        *kind = "eof";
        return 0;
    }
    for (;;) {
        const unsigned char* b = h.buffer + h.pos;
        const int avail = h.len - h.pos;
        int k = 0;
        while (k < avail && b[k] != '\n' && b[k] != '\r')
            ++k;
        const std::size_t left = room - out.size();
        if (k == avail) {
            if (std::size_t(avail) > left) {
                out.append(reinterpret_cast<const char*>(b), left);
                h.pos += int(left);
                *kind = "split";
                return 0;
            }
            out.append(reinterpret_cast<const char*>(b), std::size_t(avail));
            h.pos = h.len;
            rc = fcmd_fill(h);
            if (rc == 902 || rc == 1)
                return rc == 902 ? 691 : rc;
            if (rc == 100) {
                *kind = "none";
                return 0;
            }
            // Tested after the refill, so that text which exactly fills the room at the end of the
            // file is reported as none and not as split.
            if (out.size() == room) {
                *kind = "split";
                return 0;
            }
            continue;
        }
        if (std::size_t(k) > left) {
            out.append(reinterpret_cast<const char*>(b), left);
            h.pos += int(left);
            *kind = "split";
            return 0;
        }
        out.append(reinterpret_cast<const char*>(b), std::size_t(k));
        h.pos += k;
        if (h.buffer[h.pos] == '\n') {
            ++h.pos;
            *kind = "unix";
            return 0;
        }
        // The carriage return may be the last byte of the buffer, so the buffer is refilled before
        // looking for a newline. A pair counts as win; a lone return, also at the end of the file,
        // counts as mac, and the byte after it stays for the next line.
        ++h.pos;  // the carriage return
        rc = fcmd_fill(h);
        if (rc == 902 || rc == 1)
            return rc == 902 ? 691 : rc;
        if (rc == 0 && h.buffer[h.pos] == '\n') {
            ++h.pos;
            *kind = "win";
        } else {
            *kind = "mac";
        }
        return 0;
    }
}

int text_read(cursor& c, fcmd_handle& h)
{
    const std::string m = c.name();
    if (!dta_detail::valid_name(m) || m.size() > 31)
        return err_name(1, m.c_str());
    if (!c.done())
        return err_msg(198);
    std::string line;
    const char* kind = "eof";
    if (int rc = read_line(h, line, &kind))
        return rc == 691 ? err_msg(rc) : rc;
    // The macro is also set at the end of the file, to an empty string. The results eof and status
    // tell this case from an empty line.
    if (int rc = mac_set(("_" + m).c_str(), line.c_str()))
        return rc;
    res_r_scalar("eof", std::strcmp(kind, "eof") == 0 ? 1.0 : 0.0);
    if (int rc = res_r_macro("status", kind))
        return rc;
    return 0;
}

int scalar_store(const std::string& name, double v) { return sca_set(name.c_str(), &v); }

int binary_read(cursor& c, fcmd_handle& h)
{
    bool met_eof = false;
    while (!c.done()) {
        binfmt f;
        if (int rc = parse_binfmt(c.word(), f))
            return rc;
        const std::string name = c.name();
        if (!dta_detail::valid_name(name) || (f.kind == 's' && name.size() > 31))
            return err_name(1, name.c_str());
        if (f.kind == 's') {
            std::string bytes(std::size_t(f.n), '\0');
            const long got = fcmd_read(h, bytes.data(), f.n, true);
            if (got < 0)
                return break_rc ? break_rc : err_msg(691);
            // A short string keeps the bytes that were there, while a number cut off by the end of
            // the file becomes missing. The remaining elements are still processed, and eof is set
            // to 1 after the last.
            if (got < f.n)
                met_eof = true;
            bytes.resize(std::size_t(got));
            // Passed as a C string, so the text ends at the first zero byte. This takes off the
            // zeros that binary_write adds to short strings.
            if (int rc = mac_set(("_" + name).c_str(), bytes.c_str()))
                return rc;
        } else {
            unsigned char b[8] = {};
            const long got = fcmd_read(h, b, f.n, true);
            if (got < 0)
                return break_rc ? break_rc : err_msg(691);
            double v = ds_missval(0);
            if (got < f.n) {
                met_eof = true;
            } else {
                to_file_order(h, b, f.n);
                v = decode(f, b);
            }
            if (int rc = scalar_store(name, v))
                return rc;
        }
    }
    if (h.error)
        return err_msg(691);
    res_r_scalar("eof", met_eof ? 1.0 : 0.0);
    return 0;
}

int file_write(cursor& c)
{
    fcmd_handle* h = nullptr;
    if (int rc = access(c, true, h))
        return rc;
    return h->type == 0 ? text_write(c, *h) : binary_write(c, *h);
}

// classwrite: the value of a class object, without a line end.
int file_classwrite(cursor& c)
{
    fcmd_handle* h = nullptr;
    if (int rc = access(c, true, h))
        return rc;
    const std::string rest = c.s.substr(c.i);
    tok_begin(rest.c_str());
    std::string text;
    const int rc = cls_hooks.filevalue ? cls_hooks.filevalue(&text) : 4012;
    if (rc)
        return err_msg(rc);
    // The rest of the line is checked before anything is written, so that an error in it adds no
    // text to the file.
    const char* left = tok_rest();
    while (left && *left == ' ')
        ++left;
    if (left && *left)
        return err_msg(198);
    if (fcmd_write(*h, text.data(), long(text.size())))
        return err_msg(691);
    return 0;
}

// file sersetwrite handle: the current serset as a serset block (nothing
// when none is current); file sersetread handle: a serset block into a new
// current serset.
int serset_block(cursor& c, bool writing)
{
    if (!writing)
        res_r_clear();
    fcmd_handle* h = nullptr;
    if (int rc = access(c, writing, h))
        return rc;
    if (!c.done())
        return err_msg(198);
    int (*const block)(fcmd_handle&) = writing ? ser_hooks.blockwrite : ser_hooks.blockread;
    return block ? block(*h) : err_msg(RC_UNRECOGNIZED);
}
int file_sersetwrite(cursor& c) { return serset_block(c, true); }
int file_sersetread(cursor& c) { return serset_block(c, false); }

int file_read(cursor& c)
{
    // Cleared before the handle is looked up, so that a failed read does not leave the eof and
    // status of an earlier one behind.
    res_r_clear();
    fcmd_handle* h = nullptr;
    if (int rc = access(c, false, h))
        return rc;
    return h->type == 0 ? text_read(c, *h) : binary_read(c, *h);
}

}  // namespace

// ---------------------------------------------------------------- buffered I/O

int fcmd_fill(fcmd_handle& h)
{
    // Makes sure that unread input is in the buffer: 0 when there is some, 100 at the end of the
    // file, 902 after an I/O error and 1 after a Break. Unread bytes are offered before eof is
    // looked at. It is meant for a buffer that holds input; fcmd_read turns a read-write handle
    // first.
    if (h.error)
        return 902;
    if (h.pos < h.len)
        return 0;
    if (h.eof)
        return 100;
    const long n = plat_read(h.fd, h.buffer, BUFSZ);
    if (n > 0) {
        h.len = int(n);
        h.pos = 0;
        return 0;
    }
    if (n == 0) {
        h.eof = 1;
        h.pos = h.len = 0;
        return 100;
    }
    // A read that waited (a pipe with nothing in it) and was ended by a
    // Break: the handle stays usable.
    if (break_rc && plat_lasterr_interrupted())
        return 1;
    h.error = 1;
    h.len = 0;
    return 902;
}

long fcmd_read(fcmd_handle& h, void* dest, long n, bool binary_required)
{
    // Failures are negative: -3 for a write-only handle, -2 for a text handle where binary is
    // required, -1 for an I/O error or a Break. Otherwise the result is the number of bytes
    // delivered, less than n only at the end of the file.
    if (h.mode == 2)
        return -3;
    if (binary_required && h.type == 0)
        return -2;
    if (h.bufisoutput) {
        if (h.mode != 3 || fcmd_turn(h, 0))
            return -1;
    }
    auto* d = static_cast<unsigned char*>(dest);
    long done = 0;
    while (done < n) {
        const int rc = fcmd_fill(h);
        if (rc == 902 || rc == 1)
            return -1;
        if (rc == 100)
            break;
        const long take = std::min<long>(n - done, h.len - h.pos);
        std::memcpy(d + done, h.buffer + h.pos, std::size_t(take));
        h.pos += int(take);
        done += take;
    }
    return done;
}

bool fcmd_flush(fcmd_handle& h)
{
    // Returns true on failure. A buffer that holds input is left alone, so the call loses no
    // unread bytes. txt_col is not changed, so column counting carries on across buffers.
    if (h.error)
        return true;
    if (h.mode == 1 || !h.bufisoutput)
        return false;
    if (h.pos > 0 && plat_write(h.fd, h.buffer, std::size_t(h.pos)) != h.pos) {
        h.error = 1;
        // The reason is asked for at once, because a later system call could replace the last
        // error; write_failed uses it afterwards.
        h.nospace = plat_lasterr_nospace();
        return true;
    }
    h.pos = h.len = 0;
    return false;
}

bool fcmd_write(fcmd_handle& h, const void* src, long n)
{
    // Returns true on failure. Bytes gather in the buffer until it has to be emptied, so success
    // here does not mean that they have reached the file: a full disk may show up first at a later
    // write or at the close.
    if (h.mode == 1 || h.error)
        return true;
    if (n <= 0)
        return false;
    if (!h.bufisoutput) {
        // Input read ahead but not consumed has to be given back: with len 512 and pos 100 the
        // descriptor goes back 412 bytes, so that the output lands where the program had read to.
        if (h.mode == 3 && h.len > h.pos && plat_seek(h.fd, -(h.len - h.pos), 1) < 0) {
            h.error = 1;
            return true;
        }
        h.pos = h.len = 0;
        h.txt_col = 0;
        h.bufisoutput = 1;
    }
    if (h.pos == BUFSZ && fcmd_flush(h))
        return true;
    const auto* s = static_cast<const unsigned char*>(src);
    // With pos 500 and n 1000, 12 bytes complete the buffer and are flushed, 512 go straight to
    // the file and the last 476 stay in the buffer. A rest that fills the buffer exactly also
    // stays, until the next write or flush.
    while (n > BUFSZ - h.pos) {
        if (h.pos > 0) {
            const int k = BUFSZ - h.pos;
            std::memcpy(h.buffer + h.pos, s, std::size_t(k));
            h.pos = BUFSZ;
            h.txt_col += k;
            if (fcmd_flush(h))
                return true;
            s += k;
            n -= k;
        } else {
            if (plat_write(h.fd, s, BUFSZ) != BUFSZ) {
                h.error = 1;
                h.nospace = plat_lasterr_nospace();
                return true;
            }
            h.txt_col += BUFSZ;
            s += BUFSZ;
            n -= BUFSZ;
        }
    }
    std::memcpy(h.buffer + h.pos, s, std::size_t(n));
    h.pos += int(n);
    h.txt_col += int(n);
    return false;
}

// What to add to the descriptor's position to get the program's: pending output lies ahead of it,
// unread input behind. 70 bytes waiting to be written give 70; pos 100 of len 512 gives -412.
long fcmd_tell(const fcmd_handle& h) { return h.bufisoutput ? h.pos : h.pos - h.len; }

int fcmd_turn(fcmd_handle& h, int to_output)
{
    const std::int64_t base = plat_seek(h.fd, 0, 1);
    if (base < 0) {
        h.error = 1;
        return 691;
    }
    // Worked out before the flush, because the flush moves the descriptor and sets pos to 0. For
    // output the descriptor then already stands here; for input the seek below goes back over the
    // unread bytes.
    const std::int64_t logical = base + fcmd_tell(h);
    if (h.bufisoutput) {
        if (fcmd_flush(h))
            return 691;
    }
    h.pos = h.len = 0;
    h.eof = 0;
    if (plat_seek(h.fd, logical, 0) < 0) {
        h.error = 1;
        return 691;
    }
    h.bufisoutput = static_cast<std::uint8_t>(to_output ? 1 : 0);
    return 0;
}

std::uint64_t fcmd_levelmark() { return fcmd_state.counter; }

void fcmd_closetemp(std::uint64_t mark)
{
    if (!fcmd_state.temp_exist)
        return;
    // The names are collected first, since drop erases from the container that the loop walks.
    // With mark 5, temporary handles opened as number 6 or later are closed and older ones stay
    // open.
    std::vector<std::string> gone;
    for (auto& [name, h] : fcmd_state.handles)
        if (is_temp(name) && h.level_mark > mark)
            gone.push_back(name);
    for (const auto& n : gone) {
        fcmd_flush(fcmd_state.handles[n]);
        drop(n);
    }
}

void fcmd_closeall()
{
    // Entries are closed in place and cleared together afterwards; calling drop here would erase
    // them during the walk.
    for (auto& [name, h] : fcmd_state.handles) {
        fcmd_flush(h);
        if (h.fd >= 0)
            plat_close(h.fd);
        fio_release(h.hold);
    }
    fcmd_state.handles.clear();
    fcmd_state.temp_exist = false;
}

int cmd_file(int)
{
    tok_stateguard guard;
    cursor c;
    c.s = tok_rest() ? tok_rest() : "";
    const std::string w = c.name();
    // write, read and query may be shortened down to one letter, while the other subcommands must
    // be spelled out. An empty word matches none of them and ends in 198.
    if (abbrev(w, "write", 1))
        return file_write(c);
    if (abbrev(w, "read", 1))
        return file_read(c);
    if (w == "open")
        return file_open(c);
    if (w == "close")
        return file_close(c);
    if (abbrev(w, "query", 1))
        return file_query(c);
    if (w == "set")
        return file_set(c);
    if (w == "seek")
        return file_seek(c);
    if (w == "debug")
        return file_debug(c);
    if (w == "classwrite")
        return file_classwrite(c);
    if (w == "sersetwrite")
        return file_sersetwrite(c);
    if (w == "sersetread")
        return file_sersetread(c);
    return err_msg(198);
}
