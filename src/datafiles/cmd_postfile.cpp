// postfile, post, postclose and postutil: a new dataset file built one
// observation at a time, without touching the dataset in memory.  The file is
// a complete release-113 dataset file after every flush.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/datafiles/dtafile.h"
#include "zanto/expr/expr.h"
#include "zanto/core/fileio.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/core/pending_file.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "dta_private.h"

// Builds a dataset file row by row through named handles that live in post_state between commands.
// cmd_postfile writes a file with no observations and registers its handle; cmd_post evaluates one
// expression per variable into the handle's buffer. post_flush appends the buffered rows to the
// file and raises the count in its header, which happens when the buffer is full, after a failed
// post and on closing. A handle must exist before post can use it, and it holds its file's path
// until it is dropped.
constexpr prs_spec postfile_syntax{.varlist = prs_notallowed,
                                   .if_clause = prs_notallowed,
                                   .in_range = prs_notallowed,
                                   .using_file = prs_required,
                                   .options = prs_allowed};

using namespace dta_detail;

// Shared by the four commands and keyed by handle name. An entry stays until postclose, postutil
// clear or a failed post removes it.
post_state_t post_state;

namespace {

// Words of text split at blanks, with "(" and ")" as words of their own.
std::vector<std::string> words(const std::string& text)
{
    // The text str8(a b) gives str8, (, a, b and ). Runs of blanks produce no empty words.
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == ' ' || c == '(' || c == ')') {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
            if (c != ' ')
                out.emplace_back(1, c);
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

// Returns a storage type code, or 0 when the word is no type and so has to be a variable name. The
// code of a string type is its length: str20 gives 20.
int typeword(const std::string& w)
{
    if (w == "byte")
        return DS_BYTE;
    if (w == "int")
        return DS_INT;
    if (w == "long")
        return DS_LONG;
    if (w == "float")
        return DS_FLOAT;
    if (w == "double")
        return DS_DOUBLE;
    // At most 5 characters means at most two digits, so stoi cannot overflow. str alone and str100
    // both fail here and are treated as names.
    if (w.size() > 3 && w.compare(0, 3, "str") == 0 && std::all_of(w.begin() + 3, w.end(), ::isdigit) &&
        w.size() <= 5) {
        const int n = std::stoi(w.substr(3));
        if (n >= 1 && n <= DS_STRUSER)
            return n;
    }
    return 0;
}

// Writes the new file's header (no observations yet) through file, which
// owns it: on every way out that does not keep it (an error, an allocation
// that fails half way) its descriptor is closed and the half-written file
// erased.  The file is closed, not yet kept, when this returns 0.
int write_newfile(post_handle& p, bool replace, fio_inplacefile& file)
{
    std::snprintf(fname_buf, sizeof fname_buf, "%s", p.file.c_str());
    const int fd = file.open(p.file.c_str(), FIO_WRITE | FIO_REGULAR | (replace ? FIO_REPLACE : 0));
    // A negative result carries the error code with its sign changed.
    if (fd < 0)
        return -fd;
    // The writes below are not checked one by one. A failure is remembered in
    // fio_state.write_error, so the flag has to be clear before the first of them.
    fio_clearerr();
    const int k = int(p.types.size());
    dta_header h;
    h.release = DTA_RELEASE;
    h.nvar = std::int16_t(k);
    h.nobs = 0;
    dta_writeheader(fd, h);
    std::vector<unsigned char> t(p.types.begin(), p.types.end());
    fio_writechk(fd, t.data(), t.size());
    for (const auto& n : p.names) {
        // Names go out in fields of fixed size: at most 32 characters, with zeros filling the rest
        // of the 33 bytes.
        char f[33] = {};
        std::memcpy(f, n.data(), std::min<std::size_t>(n.size(), 32));
        fio_writechk(fd, f, 33);
    }
    // One block of zeros serves two writes, before and after the formats, and is as large as both
    // together. With 3 variables they take 8 and 347 bytes.
    std::vector<unsigned char> zeros(std::size_t(k + 1) * 2 + std::size_t(k) * (33 + 81) + 5, 0);
    fio_writechk(fd, zeros.data(), std::size_t(k + 1) * 2);
    for (int tp : p.types) {
        char f[12] = {};
        var_defaultformat(tp, f);
        fio_writechk(fd, f, 12);
    }
    fio_writechk(fd, zeros.data(), std::size_t(k) * (33 + 81) + 5);
    // The close comes before the look at the error flag, since a write can still fail while the
    // file is being closed. Either failure discards the file.
    const bool failed = !file.close() || fio_state.write_error;
    if (failed) {
        file.discard();
        fio_clearerr();
        return err_file(699, p.file.c_str());
    }
    return 0;
}

// Points out at the entry inside post_state, not at a copy, so the pointer must not be used once
// drop has removed the handle.
int find_handle(const std::string& name, post_handle** out)
{
    auto it = post_state.handles.find(name);
    if (it == post_state.handles.end()) {
        out_textin(OUT_ERROR, "post ");
        return out_errline(name + " not found\n", 111);
    }
    *out = &it->second;
    return 0;
}

// Releases the hold on the file before the entry that stores it is erased. It writes nothing, so
// rows still in the buffer are lost unless post_flush ran first; an unknown name is ignored.
void drop(const std::string& name)
{
    auto it = post_state.handles.find(name);
    if (it == post_state.handles.end())
        return;
    fio_release(it->second.hold);
    post_state.handles.erase(it);
}

}  // namespace

// Writes the buffered rows to the file and empties the buffer. The file is opened and closed on
// each call, so the handle keeps no descriptor between posts.
int post_flush(post_handle& p)
{
    // With nothing buffered the file is not even opened, so callers may flush at any time.
    if (p.pending == 0)
        return 0;
    fio_clearerr();
    std::snprintf(fname_buf, sizeof fname_buf, "%s", p.file.c_str());
    const int fd = fio_rawopen(p.file.c_str(), 1);
    if (fd < 0)
        return err_file(601, p.file.c_str());
    dta_header h;
    if (int rc = dta_readheader(fd, h))
        return rc;
    // The count comes from the file's own header. A header saying 100 with 50 rows pending becomes
    // 150, and with a width of 12 the append below adds 600 bytes.
    h.nobs += p.pending;
    // The header is rewritten in place at the start, and then the position moves to the end so
    // that the rows follow those already there.
    plat_seek(fd, 0, 0);
    dta_writeheader(fd, h);
    plat_seek(fd, 0, 2);
    fio_writechk(fd, p.buf.data(), std::size_t(p.pending) * p.width);
    const bool failed = fio_close(fd) != 0 || fio_state.write_error;
    if (failed) {
        // After a failed write the header's count and the rows may disagree, so the file is erased
        // and not left half updated.
        fio_eraseregular(p.file.c_str());
        fio_clearerr();
        return err_file(699, p.file.c_str());
    }
    // Reset only after success. The buffer's old bytes may stay, because cmd_post clears each row
    // before filling it.
    p.pending = 0;
    return 0;
}

// Goes on after a failure so that every handle gets its flush and loses its hold. If several fail,
// the code of the last failure is returned.
int post_closeall()
{
    int rc = 0;
    for (auto& [name, p] : post_state.handles) {
        if (int r = post_flush(p))
            rc = r;
        fio_release(p.hold);
    }
    post_state.handles.clear();
    return rc;
}

// Checks the whole declaration before it touches the disk: names and types, then options, then the
// record layout. Only after that is the file written and the handle registered.
int cmd_postfile(int)
{
    tok_stateguard guard;
    const std::string line = tok_rest() ? tok_rest() : "";
    // Handle name, the new variables up to `using` or a comma, the rest.
    std::size_t u = std::string::npos;
    // Only a using with a blank or the line's edge on both sides counts, so a variable called
    // myusing does not end the list.
    for (std::size_t p = line.find("using"); p != std::string::npos; p = line.find("using", p + 1)) {
        const bool left = p == 0 || line[p - 1] == ' ', right = p + 5 >= line.size() || line[p + 5] == ' ';
        if (left && right) {
            u = p;
            break;
        }
    }
    const std::size_t comma = line.find(',');
    // An absent word or comma is npos, the largest value, so min picks whichever is present. From
    // h str8(a b) x using f, replace the declaration is the part before using, and the rest is
    // parsed as a standard command.
    const std::size_t stop = std::min(u, comma);
    const std::string decl = line.substr(0, stop == std::string::npos ? line.size() : stop);
    std::vector<std::string> w = words(decl);
    if (w.empty())
        return err_msg(198);
    const std::string hname = w[0];
    if (!dta_detail::valid_name(hname))
        return err_name(1, hname.c_str());

    // The options and the file first: double decides the default type.
    prs_spec_reset();
    const std::string rest = stop == std::string::npos ? "" : line.substr(stop);

    // Filled in locally and moved into post_state only once the file has been written, so an error
    // before that leaves no handle behind.
    post_handle h;
    int deftype = DS_FLOAT;
    std::vector<std::pair<std::string, int>> vars;
    std::vector<std::pair<std::string, int>> pending;  // names with their given type (0 default)
    // A type applies to the names in the parentheses after it, or to just the next name without
    // them. str8(a b) double x y gives a and b the type 8, x double, and y a 0 that later becomes
    // the default type.
    for (std::size_t k = 1; k < w.size(); ++k) {
        const int t = typeword(w[k]);
        if (t) {
            if (k + 1 < w.size() && w[k + 1] == "(") {
                std::size_t e = k + 2;
                for (; e < w.size() && w[e] != ")"; ++e)
                    pending.emplace_back(w[e], t);
                if (e >= w.size())
                    return err_msg(198);
                // Leaves k at the closing parenthesis, so the loop goes on with the word after it.
                k = e;
            } else if (k + 1 < w.size()) {
                pending.emplace_back(w[k + 1], t);
                ++k;
            } else {
                return err_msg(198);
            }
        } else {
            pending.emplace_back(w[k], 0);
        }
    }
    for (const auto& [n, t] : pending) {
        if (n == "_all")
            return err_notallowed("_all");
        if (!dta_detail::valid_name(n))
            return err_name(1, n.c_str());
    }
    if (pending.empty())
        return err_msg(198);
    if (int(pending.size()) >= settings.maxvar)
        return err_msg(103);
    // Compares each name with those before it, since the file has no later step here that would
    // refuse a duplicate.
    for (std::size_t a = 0; a < pending.size(); ++a)
        for (std::size_t b = 0; b < a; ++b)
            if (pending[a].first == pending[b].first)
                return out_errline("postfile: variable " + pending[a].first + " already exists\n", 110);

    tok_begin(rest.c_str());
    if (int rc = prs_standard(postfile_syntax))
        return rc;
    const bool replace = prs_opt_find(false, 7, "replace") != 0;
    if (prs_opt_find(false, 1, "double"))
        deftype = DS_DOUBLE;
    // INT_MIN marks an absent option: no typed value can be it, so every(-1)
    // reaches the check for negative values below.
    const int every = prs_opt_int("every", 1, INT_MIN);
    const bool haveevery = every != INT_MIN;
    if (int rc = prs_opt_check())
        return rc;
    if (haveevery && every == 0)
        return out_errline("every(0) invalid; must be greater than 0\n", 198);
    if (haveevery && every < 0)
        return err_msg(198);
    // fname_defext works on fname_buf, so the name is put there first and copied into the handle
    // once it has its extension.
    std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);
    if (int rc = fname_defext("dta"))
        return rc;
    h.file = fname_buf;

    // Lays the variables end to end: each offset is the width of what came before. A str8 followed
    // by a str4 get offsets 0 and 8, and the record is 12 bytes wide.
    for (const auto& [n, t] : pending) {
        h.names.push_back(n);
        h.types.push_back(t ? t : deftype);
        h.offs.push_back(std::uint32_t(h.width));
        h.width += std::size_t(ds_typewidth(h.types.back()));
    }
    if (h.width == 0)
        return err_msg(9102);
    if (h.width > 32766)
        return out_errline("postfile " + hname + " too wide\n", 902);
    if (haveevery) {
        h.bf = int(std::min<long>(long(every) * long(h.width), 32000L));
    } else {
        // The factor counts observations, and by default the buffer takes about 16 times maxvar
        // bytes: with maxvar 5000 and a width of 12, 80000 / 12 gives 6666. The lower limit of 1
        // matters for wide records, because a factor of 0 would leave cmd_post no room for a row.
        h.bf = std::clamp(int(16L * settings.maxvar / long(h.width)), 1, 32000);
    }
    // Checked before anything is written, so a repeated handle name does not disturb a file on
    // disk.
    if (post_state.handles.count(hname))
        return out_errline("postfile " + hname + " already exists\n", 110);
    h.buf.assign(std::size_t(h.bf) * h.width, 0);
    fio_inplacefile file;
    if (int rc = write_newfile(h, replace, file))
        return rc;
    // The handle goes in, then its hold (while the handle lives, no other
    // command may replace its file); an allocation that fails on the way
    // leaves neither the handle nor the file.
    const auto placed = post_state.handles.emplace(hname, std::move(h)).first;
    try {
        placed->second.hold = fio_holdpath(placed->second.file.c_str());
    } catch (...) {
        // The exception is passed on after the handle is removed, and file has not been kept yet,
        // so its cleanup erases the new file.
        post_state.handles.erase(placed);
        throw;
    }
    // The last step: from here on the file stays on disk when file goes out of scope.
    file.keep();
    return 0;
}

// Fills one row of the buffer. An error in the expressions is final for the handle: the complete
// rows are flushed, the handle is dropped, and a later post to it finds nothing.
int cmd_post(int)
{
    tok_stateguard guard;
    const std::string line = tok_rest() ? tok_rest() : "";
    std::size_t p = line.find_first_not_of(' ');
    if (p == std::string::npos)
        return err_msg(198);
    std::size_t e = line.find_first_of(" (=", p);
    const std::string hname = line.substr(p, e == std::string::npos ? std::string::npos : e - p);
    if (!dta_detail::valid_name(hname))
        return err_name(1, hname.c_str());
    post_handle* h = nullptr;
    if (int rc = find_handle(hname, &h))
        return rc;
    // A full buffer is written when the next row arrives, not when it fills, so after this step
    // there is always room for one more row.
    if (h->pending == h->bf) {
        if (int rc = post_flush(*h)) {
            drop(hname);
            return rc;
        }
    }
    // The row being built is not counted in pending yet, so the flush writes only the complete
    // rows before it.
    auto fail = [&](int rc) {
        post_flush(*h);
        drop(hname);
        return rc;
    };
    const int k = int(h->types.size());
    unsigned char* rec = h->buf.data() + std::size_t(h->pending) * h->width;
    // The buffer is used again after each flush, so the bytes of an older row have to be cleared.
    std::memset(rec, 0, h->width);
    std::size_t pos = e == std::string::npos ? line.size() : e;
    // Serves both wrong counts. With two variables it says only 1 found when the line ends early,
    // and more than 2 found when text is left over.
    auto expected = [&](int found, bool more) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "post:  %d %s expected and %s %d found", k,
                      k == 1 ? "expression" : "expressions", more ? "more than" : "only", more ? k : found);
        return fail(out_errline(std::string(msg) + "\n", 198));
    };
    for (int v = 0; v < k; ++v) {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        if (pos >= line.size())
            return expected(v, false);
        std::string text;
        if (line[pos] == '(') {
            int depth = 0;
            bool inq = false;
            std::size_t q = pos;
            // Finds the parenthesis that matches the first one. Those inside quotes are not
            // counted, so ("a)b") is one complete expression.
            for (; q < line.size(); ++q) {
                const char c = line[q];
                if (c == '"')
                    inq = !inq;
                if (inq)
                    continue;
                if (c == '(')
                    ++depth;
                else if (c == ')' && --depth == 0)
                    break;
            }
            if (q >= line.size())
                return fail(err_msg(198));
            text = line.substr(pos + 1, q - pos - 1);
            pos = q + 1;
        } else if (interp_state.version >= 700) {
            return fail(out_errline("post command requires expressions be bound in parenthesis\n", 198));
        } else {
            if (line[pos] == '=')
                ++pos;
            std::size_t end = 0;
            expr_code probe{};
            const int kind = ds_isstrtype(h->types[std::size_t(v)]) ? EXPR_KIND_STR : EXPR_KIND_NUM;
            // Compiled once just to learn where the expression ends, as nothing marks its end. If
            // that fails, the rest of the line is taken and the compile below reports the error.
            if (expr_compile_text(&probe, std::string_view(line).substr(pos), kind, false, false, &end) != 0)
                end = line.size() - pos;
            text = line.substr(pos, end);
            pos += end;
        }
        expr_code rc_code{};
        const int t = h->types[std::size_t(v)];
        // The variable's type decides which kind of expression is asked for, so a mismatch is
        // caught while compiling, before the cell is written.
        const int kind = ds_isstrtype(t) ? EXPR_KIND_STR : EXPR_KIND_NUM;
        if (int rc = expr_compile_text(&rc_code, text, kind)) {
            char msg[120];
            std::snprintf(msg, sizeof msg, "post:  above message corresponds to expression %d, variable ", v + 1);
            return fail(out_errline(msg + h->names[std::size_t(v)] + "\n", rc));
        }
        unsigned char* cell = rec + h->offs[std::size_t(v)];
        if (ds_isstrtype(t)) {
            // Starts as zeros, so a short text is padded: abc in a str8 is followed by five zero
            // bytes. A text of 8 characters or more fills the cell and has no terminator.
            char buf[DS_STRMAX + 100] = {};
            expr_evalstr(&rc_code, 1, buf);
            std::memcpy(cell, buf, std::size_t(t));
        } else {
            ds_storenum(t, cell, expr_evalnum(&rc_code, 1));
        }
    }
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    if (pos < line.size())
        return expected(k, true);
    // Cells go to the file least significant byte first.
    if (host_bigendian())
        for (int v = 0; v < k; ++v)
            if (ds_isnumtype(h->types[std::size_t(v)]))
                fio_byteswap(rec + h->offs[std::size_t(v)], ds_typewidth(h->types[std::size_t(v)]));
    // Counted last, once every cell is in place, so a row that failed part way is never flushed.
    ++h->pending;
    return 0;
}

int cmd_postclose(int)
{
    tok_stateguard guard;
    const std::vector<std::string> w = words(tok_rest() ? tok_rest() : "");
    if (w.empty())
        return err_msg(198);
    post_handle* h = nullptr;
    if (int rc = find_handle(w[0], &h))
        return rc;
    // Refused before the flush, so a line with extra words leaves the handle open.
    if (w.size() > 1)
        return err_msg(198);
    // The handle is dropped whatever the flush returns, and the flush's code becomes the result of
    // the command.
    const int rc = post_flush(*h);
    drop(w[0]);
    return rc;
}

// postutil dir | describe handlename | clear
int cmd_postutil(int)
{
    tok_stateguard guard;
    const std::vector<std::string> w = words(tok_rest() ? tok_rest() : "");
    if (w.empty())
        return err_msg(198);
    const std::string& sub = w[0];
    out_classguard keep;
    if (sub == "dir") {
        if (w.size() > 1)
            return err_msg(198);
        for (const auto& entry : post_state.handles) {
            out_textin(OUT_TEXT, entry.first);
            if (int brk = out_nl())
                return brk;
        }
        return 0;
    }
    if (prs_isabbrev(sub.c_str(), "describe", 1)) {
        if (w.size() != 2)
            return err_msg(198);
        post_handle* h = nullptr;
        if (int rc = find_handle(w[1], &h))
            return rc;
        const int k = int(h->types.size());
        char line[160];
        out_nlin(OUT_TEXT);
        out_text(w[1] + ":");
        out_nl();
        out_text("    " + h->file);
        out_nl();
        std::snprintf(line, sizeof line, "    %d variable%s", k, k == 1 ? "" : "s");
        out_text(line);
        out_nl();
        // The buffer size is the number of observations it holds times the bytes of one record,
        // multiplied as long.
        std::snprintf(line, sizeof line, "    blocking_factor = %d  width=%d  buffer=%ld", h->bf, int(h->width),
                      long(h->bf) * long(h->width));
        out_text(line);
        out_nl();
        return break_rc;
    }
    if (sub == "clear") {
        if (w.size() > 1)
            return err_msg(198);
        // Clearing does not throw rows away: post_closeall writes what is buffered before it
        // removes the handles.
        return post_closeall();
    }
    return err_msg(198);
}
