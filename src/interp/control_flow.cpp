// The control statements: if/else, while, forvalues, foreach, continue and
// the brace block.  They run on the lines of a stored program; a loop typed
// at the console or read from a do-file is first collected into a temporary
// program.  A false branch is skipped by executing its lines in skip mode, in
// which the dispatcher knows only the words that open or close blocks.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "interp_private.h"
#include "zanto/lang/argparse.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

constexpr prs_spec continue_syntax{
    .varlist = prs_notallowed, .if_clause = prs_notallowed, .in_range = prs_notallowed, .options = prs_allowed};

namespace {

interp_state_t& st = interp_state;

const char* skipb(const char* p)
{
    while (*p == ' ')
        ++p;
    return p;
}

// Restores the skipping flag unless a `continue` must keep the rest of the
// loop body skipped.
void restore_skip(bool saved)
{
    if (st.continue_state == 0)
        st.flow_skipping = saved;
}

// The periodic pump of long loops.
void loop_pump() { brk_poll(); }

// Position of the last non-blank character when it is "{", else npos.
std::size_t final_brace(const char* text)
{
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        --n;
    if (n > 0 && text[n - 1] == '{')
        return n - 1;
    return std::string::npos;
}

}  // namespace

bool flow_ends_brace(const char* text) { return final_brace(text) != std::string::npos; }

const char* flow_unquoted(const char* p, bool& dq)
{
    for (; *p; ++p) {
        if (p[0] == '`' && p[1] == '"') {
            // Past the compound quote; an open one hides the rest.
            p = tok_skip_cquote(p, nullptr) - 1;
            continue;
        }
        if (*p == '"') {
            dq = !dq;
            continue;
        }
        if (!dq)
            return p;
    }
    return nullptr;
}

const char* flow_cquote_text(const char* p, std::string& out)
{
    int depth = 0;
    const char* q = tok_skip_cquote(p, &depth);
    out.append(p + 2, depth == 0 ? q - 2 : q);
    return q;
}

// Position of the first "{" at bracket depth 0 outside quotes; -1 when none
// (after the required message when asked).
int flow_open_brace(const char* text, bool report)
{
    int depth = 0;
    bool dq = false;
    for (const char* p = text; (p = flow_unquoted(p, dq)) != nullptr; ++p) {
        if (*p == '(' || *p == '[')
            ++depth;
        else if ((*p == ')' || *p == ']') && depth > 0)
            --depth;
        else if (*p == '{' && depth == 0)
            return static_cast<int>(p - text);
    }
    if (report)
        err_required("{");
    return -1;
}

// ---- Blocks ------------------------------------------------------------------------------

int flow_block_run()
{
    const bool saved_skip = st.flow_skipping;
    const bool saved_if = st.if_result;
    int code = 0;
    for (;;) {
        if (break_rc) {
            st.flow_skipping = true;
            if (!code)
                code = RC_BREAK;
        }
        if (prog_nextline(true) != 0) {
            if (!code)
                code = err_nobrace();
            break;
        }
        const char* p = skipb(st.line);
        if (*p == '}') {
            if (*skipb(p + 1) && !code)
                code = err_bracecode('}');
            break;
        }
        const int brk = break_rc;
        const int go_on = prog_execline();
        if (brk && !break_rc)
            break_rc = brk;  // a Break seen here ends the block after skipping
        if (!go_on) {
            st.stop_request = true;
            restore_skip(saved_skip);
            st.if_result = saved_if;
            return 0;
        }
        if (st.line_rc && !code) {
            code = st.line_rc;
            st.flow_skipping = true;
        }
    }
    restore_skip(saved_skip);
    st.if_result = saved_if;
    return code;
}

namespace {

bool blank_text(const char* p) { return *skipb(p) == '\0'; }

// Below version 8: a line is cut at its first "}" outside double quotes
// (unless a "{" comes first) and is then the block's last line.
bool cut_close(char* line)
{
    bool dq = false;
    for (char* p = line; *p; ++p) {
        if (*p == '"')
            dq = !dq;
        else if (!dq && *p == '{')
            return false;
        else if (!dq && *p == '}') {
            *p = '\0';
            return true;
        }
    }
    return false;
}

// Runs a text that was expanded with the line it came from.  False when it
// asked to stop.
bool exec_expanded(const std::string& text, int* rc)
{
    prog_setline(text.c_str());
    st.stop_request = false;
    prog_take_cmdword();
    *rc = prog_dispatch();
    ds_obsarea.nvar = ds_obsarea.nvar_committed;
    st.line_rc = *rc;
    if (st.stop_request) {
        st.stop_request = false;
        return false;
    }
    return true;
}

// The block runner of the rules below version 8: `first` is the text after
// the opening "{" and the block's first line.
int flow_block_run7(std::string first, bool skip)
{
    const bool saved_skip = st.flow_skipping;
    const bool saved_if = st.if_result;
    if (skip)
        st.flow_skipping = true;
    int code = 0;
    bool last = cut_close(first.data());
    first.resize(std::strlen(first.c_str()));
    auto stopped = [&]() {
        st.stop_request = true;
        restore_skip(saved_skip);
        st.if_result = saved_if;
        return 0;
    };
    if (!blank_text(first.c_str())) {
        int rc = 0;
        if (!exec_expanded(first, &rc))
            return stopped();
        if (rc && !code) {
            code = rc;
            st.flow_skipping = true;
        }
    }
    while (!last) {
        if (break_rc) {
            st.flow_skipping = true;
            if (!code)
                code = RC_BREAK;
        }
        if (prog_nextline(true) != 0)
            break;
        last = cut_close(st.line);
        if (blank_text(st.line))
            continue;
        const int go_on = prog_execline();
        if (!go_on)
            return stopped();
        if (st.line_rc && !code) {
            code = st.line_rc;
            st.flow_skipping = true;
        }
    }
    restore_skip(saved_skip);
    st.if_result = saved_if;
    return code;
}

// Runs the block that follows, in skip mode when asked.
int block_run(bool skip)
{
    const bool saved = st.flow_skipping;
    if (skip)
        st.flow_skipping = true;
    const int rc = flow_block_run();
    restore_skip(saved);
    return rc;
}

// ---- Loops typed at the console or read from a do-file ----------------------------------

int flow_loop_collect(const char* word)
{
    if (st.line_expanded) {
        out_classguard guard;
        out_textin(OUT_ERROR, std::string(word) + " command may not result from a macro expansion " +
                                  "interactively or in do files\n");
        return RC_SYNTAX;
    }
    if (st.loop_programs >= 1000)
        return err_msg(RC_SYNTAX);
    const int at = flow_open_brace(st.line, true);
    if (at < 0)
        return RC_REQUIRED;
    if (st.version >= 800 && *skipb(st.line + at + 1))
        return err_bracecode('{');
    char name[24];
    std::snprintf(name, sizeof name, "%dwhile", st.loop_programs);
    // The temporary program begins at the loop word: prefixes in front of it
    // (capture, quietly, noisily) already apply to this whole run, so the
    // loop's code travels back to them as it does from a loop in a program.
    const char* word_at = tok_laststart();
    if (!word_at || word_at < st.line || word_at >= st.line + std::strlen(st.line))
        word_at = st.line;
    const std::string first = word_at;
    {
        // The body belongs to no ado-file.
        char saved_owner[33];
        std::memcpy(saved_owner, st.prog_owner, sizeof saved_owner);
        st.prog_owner[0] = '\0';
        const int rc = prog_define(name, 0, 0, false, first.c_str());
        std::memcpy(st.prog_owner, saved_owner, sizeof saved_owner);
        if (rc)
            return rc;
    }
    void* prog = prog_find(name, "", 1);
    if (!prog)
        return 0;

    // Run it as the running program of this level.
    const interp_prog_t saved = st;
    const bool s_stop = st.stop_on_error;

    st.running_program = true;
    std::snprintf(st.prog_name, sizeof st.prog_name, "%s", name);
    std::snprintf(st.prog_owner, sizeof st.prog_owner, "%s", name);
    st.scoped_lookup = false;
    st.prog_lineidx = 0;
    st.prog_body = nullptr;
    prog_header(prog)->running = 1;
    prog_header(prog)->lastuse = st.cmd_clock;
    ++st.loop_programs;

    int code = 0;
    bool stopped = false;
    for (bool first = true;; first = false) {
        // A Break that came while the loop's own line started (its line
        // cleared the Break words before) is the person's, not a stale one:
        // the loop stops before its first line rather than clear it.
        if (first && break_rc) {
            code = RC_BREAK;
            break;
        }
        brk_clear();
        if (prog_nextline(true) != 0)
            break;
        if (break_rc) {
            code = RC_BREAK;
            break;
        }
        const int go_on = prog_execline();
        if (st.line_rc) {
            code = st.line_rc;
            break;
        }
        if (!go_on) {
            stopped = true;
            break;
        }
        // A Break the line finished without acting on ends the loop.
        if (break_rc) {
            code = RC_BREAK;
            break;
        }
    }

    static_cast<interp_prog_t&>(st) = saved;
    st.stop_on_error = s_stop;
    if (saved.prog_body)
        nobj_store.running_body = saved.prog_body;
    --st.loop_programs;
    if (void* p = prog_find(name, "", 1)) {
        prog_header(p)->running = 0;
        nobj_free(p);
    }
    if (stopped)
        st.stop_request = true;
    return code;
}

}  // namespace

namespace {

// Evaluates the text of a condition.  0 or the compiler's code.
int eval_condition(const std::string& text, bool* truth)
{
    if (text.find_first_not_of(' ') == std::string::npos) {
        return err_required("{");
    }
    // A new command's expressions start with empty constant pools.
    expr_resetpools();
    expr_code rec{};
    const int rc = expr_compile_text(&rec, text, EXPR_KIND_NUM);
    if (rc)
        return rc;
    const double v = expr_evalnum(&rec, 1);
    *truth = v != 0;  // missing counts as true
    return 0;
}

// Splits the text after the command word into the condition and the rest
// (a command for the single-line form of `if`).
struct cond_split {
    std::string cond, rest;
};

// 0, or the code of a condition that does not compile (its message printed
// once, here).
int split_condition(const char* text, cond_split& s)
{
    expr_code rec{};
    std::size_t end = 0;
    // Compile to find where the expression ends.
    const std::string t = text;
    expr_resetpools();
    if (text[std::strspn(text, " ")] != '\0') {
        if (const int rc = expr_compile_text(&rec, t, EXPR_KIND_NUM, false, false, &end))
            return rc;
    }
    if (end > t.size() || end == 0)
        end = t.size();
    s.cond = t.substr(0, end);
    s.rest = t.substr(end);
    const std::size_t b = s.rest.find_first_not_of(' ');
    s.rest = b == std::string::npos ? std::string() : s.rest.substr(b);
    return 0;
}

}  // namespace

namespace {

// Position of the last "{" of the line (skip mode below version 8); -1 none.
int last_brace(const char* text)
{
    const char* p = std::strrchr(text, '{');
    return p ? static_cast<int>(p - text) : -1;
}

// `if` and `while` below version 8: the block begins at the first "{" of the
// line and the text after it is the block's first line.
int cmd_if7(int is_while)
{
    if (st.flow_skipping) {
        const int at = last_brace(st.line);
        if (at < 0)
            return 0;
        return flow_block_run7(st.line + at + 1, true);
    }
    const int at = flow_open_brace(st.line, false);
    if (at < 0)
        return err_required("{");
    const char* after_word = tok_rest();
    const int off = static_cast<int>(after_word - st.line);
    if (at < off)
        return err_required("{");
    const std::string cond(st.line + off, static_cast<std::size_t>(at - off));
    const std::string first = st.line + at + 1;
    bool truth = false;
    if (int rc = eval_condition(cond, &truth)) {
        flow_block_run7(first, true);  // the block is passed over, never run as plain lines
        return rc;
    }
    st.if_result = truth;
    if (!is_while)
        return flow_block_run7(first, !truth);
    const int while_line = st.prog_lineidx - 1;
    const bool s_inloop = st.in_loop;
    const int s_cont = st.continue_state;
    const bool s_skip = st.flow_skipping;
    st.in_loop = true;
    st.continue_state = 0;
    int rc = flow_block_run7(first, !truth);
    st.flow_skipping = s_skip;
    if (rc == 0 && truth && st.continue_state != 2 && !st.stop_request)
        st.prog_lineidx = while_line;
    st.in_loop = s_inloop;
    st.continue_state = s_cont;
    loop_pump();
    if (break_rc && rc == 0)
        rc = RC_BREAK;
    return rc;
}

}  // namespace

// `if` (flag 0) and `while` (flag 1).
int cmd_if(int is_while)
{
    if (st.version < 800 && (st.running_program || st.flow_skipping || !is_while))
        return cmd_if7(is_while);
    if (is_while && !st.running_program && !st.flow_skipping)
        return flow_loop_collect("while");
    if (st.flow_skipping) {
        if (flow_ends_brace(st.line))
            return block_run(true);
        return 0;
    }
    const std::size_t brace = final_brace(st.line);
    const char* after_word = tok_rest();
    std::string text = after_word;
    bool had_brace = false;
    if (brace != std::string::npos) {
        const std::size_t off = static_cast<std::size_t>(after_word - st.line);
        if (brace >= off) {
            text = std::string(st.line + off, brace - off);
            had_brace = true;
        }
    }
    // Condition and rest: the block form has nothing but the condition.
    std::string cond = text, rest;
    bool truth = false;
    int rc;
    // A condition that fails passes over the block that the line opens, so
    // that its lines never run as plain lines (as under `capture`).
    auto failed = [&](int code) {
        if (had_brace)
            block_run(true);
        return code;
    };
    if (had_brace && !is_while) {
        // A command may stand between the condition and the final brace.
        cond_split sp;
        if ((rc = split_condition(text.c_str(), sp)))
            return failed(rc);
        cond = sp.cond;
        rest = sp.rest;
    } else if (!had_brace) {
        if (is_while) {
            if (flow_open_brace(text.c_str(), false) >= 0)
                return err_bracecode('{');
            return err_required("{");
        }
        cond_split sp;
        if ((rc = split_condition(text.c_str(), sp)))
            return rc;
        cond = sp.cond;
        rest = sp.rest;
        if (rest.empty()) {
            if (flow_open_brace(text.c_str(), false) >= 0)
                return err_bracecode('{');
            return err_required("{");
        }
    }
    if (!rest.empty() && rest.compare(0, 4, "else") == 0 && (rest.size() == 4 || rest[4] == ' ')) {
        out_classguard guard;
        out_textin(OUT_ERROR, "if may not be immedately followed by else\n");
        return RC_SYNTAX;
    }
    if ((rc = eval_condition(cond, &truth)))
        return failed(rc);

    if (!is_while) {
        st.if_result = truth;
        if (rest.empty())
            return block_run(!truth);
        // Single-line form: a true condition runs the rest of the line.
        if (!truth) {
            if (had_brace)
                return block_run(true);
            return 0;
        }
        std::string line = rest;
        if (had_brace)
            line += " {";
        prog_setline(line.c_str());
        prog_take_cmdword();
        rc = prog_dispatch();
        st.if_result = true;
        return rc;
    }

    // while: the body, then back to the `while` line while the condition holds.
    const int while_line = st.prog_lineidx - 1;
    const bool s_inloop = st.in_loop;
    const int s_cont = st.continue_state;
    const bool s_skip = st.flow_skipping;
    st.in_loop = true;
    st.continue_state = 0;
    st.if_result = truth;
    rc = block_run(!truth);
    st.flow_skipping = s_skip;
    if (rc == 0 && truth && st.continue_state != 2 && !st.stop_request)
        st.prog_lineidx = while_line;
    st.in_loop = s_inloop;
    st.continue_state = s_cont;
    loop_pump();
    if (break_rc && rc == 0)
        rc = RC_BREAK;
    return rc;
}

int cmd_else(int)
{
    const char* rest = skipb(tok_rest());
    if (st.flow_skipping) {
        if (st.version < 800) {
            const int at = last_brace(st.line);
            return at < 0 ? 0 : flow_block_run7(st.line + at + 1, true);
        }
        if (flow_ends_brace(st.line))
            return block_run(true);
        return 0;
    }
    const bool skip = st.if_result;
    if (*rest == '{') {
        if (st.version < 800)
            return flow_block_run7(rest + 1, skip);
        if (*skipb(rest + 1))
            return err_bracecode('{');
        return block_run(skip);
    }
    if (!*rest)
        return err_required("{");
    const bool saved = st.flow_skipping;
    if (skip)
        st.flow_skipping = true;
    prog_take_cmdword();
    const int rc = prog_dispatch();
    restore_skip(saved);
    return rc;
}

// A "{" line: the block that it opens.
int cmd_block(int)
{
    if (st.version < 800) {
        const char* brace = std::strchr(st.line, '{');
        return flow_block_run7(brace ? brace + 1 : "", false);
    }
    const char* rest = skipb(tok_rest());
    if (*rest)
        return err_bracecode('{');
    return block_run(false);
}

// ---- forvalues ------------------------------------------------------------------------------

namespace {

// A number at p (optional sign, digits, point, exponent); advances p.
bool read_number(const char*& p, double* v)
{
    p = skipb(p);
    const char* s = p;
    const char* q = p;
    if (*q == '-' || *q == '+')
        ++q;
    bool digits = false;
    while ((*q >= '0' && *q <= '9') || *q == '.') {
        digits = digits || *q != '.';
        ++q;
    }
    if (!digits)
        return false;
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '-' || *e == '+')
            ++e;
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9')
                ++e;
            q = e;
        }
    }
    const std::string num(s, q);
    if (lex_atod(num.c_str(), v, false) != 0)
        return false;
    p = q;
    return true;
}

struct fv_range {
    char local[40] = {};
    double first = 0, step = 1, last = 0;
};

int flow_range_parse(const char* text, fv_range& r)
{
    const char* p = skipb(text);
    std::string name;
    while (*p && *p != ' ' && *p != '=')
        name += *p++;
    if (name.empty())
        return err_msg(RC_SYNTAX);
    if (lex_chklocal(r.local, name.c_str()) != 0)
        return RC_SYNTAX;
    p = skipb(p);
    if (*p != '=')
        return err_msg(RC_SYNTAX);
    ++p;
    if (!read_number(p, &r.first))
        return err_msg(RC_SYNTAX);
    p = skipb(p);
    if (*p == '(') {
        ++p;
        if (!read_number(p, &r.step))
            return err_msg(RC_SYNTAX);
        p = skipb(p);
        if (*p != ')')
            return err_msg(RC_SYNTAX);
        ++p;
        if (!read_number(p, &r.last))
            return err_msg(RC_SYNTAX);
    } else if (*p == '/') {
        ++p;
        r.step = 1;
        if (!read_number(p, &r.last))
            return err_msg(RC_SYNTAX);
    } else {
        double second = 0;
        if (!read_number(p, &second))
            return err_msg(RC_SYNTAX);
        p = skipb(p);
        if (*p == ':')
            ++p;
        else if (p[0] == 't' && p[1] == 'o' &&
                 (p[2] == ' ' || (p[2] >= '0' && p[2] <= '9') || p[2] == '-' || p[2] == '.' || p[2] == '+'))
            p += 2;
        else
            return err_msg(RC_SYNTAX);
        if (!read_number(p, &r.last))
            return err_msg(RC_SYNTAX);
        r.step = second - r.first;
    }
    if (*skipb(p))
        return err_msg(RC_SYNTAX);
    if (r.step == 0) {
        out_classguard guard;
        out_textin(OUT_ERROR, "forvalues:  increment may not be zero\n");
        return RC_SYNTAX;
    }
    return 0;
}

// The header text of a loop line: after the command word, up to the final
// "{" (below version 8: up to the first "{", the rest being the block's first
// line).
bool loop_header(std::string& header, std::string& first)
{
    std::size_t brace = final_brace(st.line);
    if (st.version < 800) {
        const int at = flow_open_brace(st.line, false);
        brace = at < 0 ? std::string::npos : static_cast<std::size_t>(at);
    }
    const char* after = tok_rest();
    const std::size_t off = static_cast<std::size_t>(after - st.line);
    if (brace == std::string::npos || brace < off)
        return false;
    header.assign(st.line + off, brace - off);
    first = st.line + brace + 1;
    return true;
}

// Runs a loop body: the block that follows (version 8 on) or the block
// beginning with the rest of the loop line (below version 8).
int body_run(const std::string& first, bool skip)
{
    if (st.version < 800)
        return flow_block_run7(first, skip);
    return block_run(skip);
}

// A loop whose header failed: the block that its line opens is passed over
// in skip mode, so that the body never runs as plain lines (as it would under
// `capture`, which goes on after the failing line).  The header's code stays.
int header_failed(int rc, const std::string& first)
{
    body_run(first, true);
    return rc;
}

// A loop line met while a false block is skipped.
int loop_skipped()
{
    if (st.version < 800) {
        const int at = last_brace(st.line);
        return at < 0 ? 0 : flow_block_run7(st.line + at + 1, true);
    }
    return flow_ends_brace(st.line) ? block_run(true) : 0;
}

int brace_missing(const std::string& text)
{
    if (flow_open_brace(text.c_str(), false) >= 0)
        return err_bracecode('{');
    return err_required("{");
}

// How every loop line starts: typed outside a program, the loop is first
// collected whole; met while a false block is skipped, it is passed over;
// else its header and the block's first line are read.  True to go on;
// false with rc the line's result.
bool loop_start(const char* word, std::string& header, std::string& first, int& rc)
{
    if (!st.running_program && !st.flow_skipping) {
        rc = flow_loop_collect(word);
        return false;
    }
    if (st.flow_skipping) {
        rc = loop_skipped();
        return false;
    }
    if (!loop_header(header, first)) {
        rc = brace_missing(tok_rest());
        return false;
    }
    return true;
}

// The passes of one loop: the interpreter's loop state is kept from the
// start, each pass runs the body from its first line, and at the end the
// state comes back; a loop that made no pass passes over its block.
struct loop_passes {
    const std::string& first;
    const int body_line = st.prog_lineidx;
    const bool s_inloop = st.in_loop;
    const int s_cont = st.continue_state;
    const bool s_skip = st.flow_skipping;
    bool ran = false;

    // Before each pass: true when the loop ends (an error in the last pass,
    // `continue, break`, or a Break, which becomes the loop's code).
    bool must_end(int& rc) const
    {
        loop_pump();
        if (rc || st.continue_state == 2)
            return true;
        if (break_rc) {
            rc = RC_BREAK;
            return true;
        }
        return false;
    }
    // One pass with its code in rc; false when `exit` inside the body ended
    // the level, so the loop goes no further.
    bool run(int& rc)
    {
        rc = pass();
        return !st.stop_request;
    }
    int pass()
    {
        st.prog_lineidx = body_line;
        st.in_loop = true;
        st.continue_state = 0;
        const int rc = body_run(first, false);
        st.flow_skipping = s_skip;
        ran = true;
        return rc;
    }
    int finish(int rc)
    {
        if (!ran) {
            st.prog_lineidx = body_line;
            st.continue_state = 0;
            rc = body_run(first, true);
        }
        st.in_loop = s_inloop;
        st.continue_state = s_cont;
        st.flow_skipping = s_skip;
        return rc;
    }
};

}  // namespace

int cmd_forvalues(int)
{
    std::string header, first;
    int rc = 0;
    if (!loop_start("forvalues", header, first, rc))
        return rc;
    fv_range r;
    rc = flow_range_parse(header.c_str(), r);
    if (rc)
        return header_failed(rc, first);

    loop_passes loop{first};
    double prev = r.first;
    char text[48];
    for (double v = r.first;; v += r.step) {
        bool end = loop.must_end(rc);
        if (!end && (r.step > 0 ? v > r.last : v < r.last))
            end = true;
        if (!end && loop.ran && v == prev)
            end = true;  // the step no longer changes the value: the loop would never end
        if (end) {
            mac_drop(r.local);
            break;
        }
        prev = v;
        mac_resetlen(r.local, text, mac_fmtnumlen(v, text));  // the counter is dropped and defined anew each pass
        if (!loop.run(rc))
            break;
    }
    return loop.finish(rc);
}

// ---- foreach -------------------------------------------------------------------------------

namespace {

// One element of a list: double-quoted, compound-quoted or up to a blank.
// Returns false when none is left; pos moves past the element and blanks.
bool flow_list_next(const char* list, int& pos, std::string& out)
{
    const char* p = skipb(list + pos);
    out.clear();
    if (!*p) {
        pos = static_cast<int>(p - list);
        return false;
    }
    if (p[0] == '`' && p[1] == '"') {
        p = flow_cquote_text(p, out);
    } else if (*p == '"') {
        ++p;
        while (*p && *p != '"')
            out += *p++;
        if (*p == '"')
            ++p;
    } else {
        while (*p && *p != ' ')
            out += *p++;
    }
    p = skipb(p);
    pos = static_cast<int>(p - list);
    return true;
}

std::string rtrim(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// A variable list (existing or new names) written back as names separated
// by blanks.
int varlist_text(const std::string& text, bool existing, std::string& out)
{
    tok_stateguard keep;
    prs_specsave saved;
    prs_spec_save(saved);
    prs_spec_reset_bytes();
    tok_begin(text.c_str());
    const int nvar_before = ds_nvar();
    int rc = prs_standard(
        {.varlist = prs_required, .existing = existing, .if_clause = prs_notallowed, .in_range = prs_notallowed});
    if (rc == 0) {
        out.clear();
        // New names come expanded from the parser (n1-n3 is n1 n2 n3).
        for (int i = 0; i < prs_cmd.vl_count; ++i) {
            if (!out.empty())
                out += ' ';
            out += existing ? var_name(prs_vl_var(i)) : prs_vl_name(i);
        }
    }
    // The parser made the new variables to check their names: they go again.
    if (ds_nvar() > nvar_before) {
        std::vector<int> added;
        for (int v = nvar_before + 1; v <= ds_nvar(); ++v)
            added.push_back(v);
        (void)var_dropset(added.data(), static_cast<int>(added.size()));
    }
    prs_spec_restore(saved);
    return rc;
}

}  // namespace

int cmd_foreach(int)
{
    std::string header, first;
    int rc = 0;
    if (!loop_start("foreach", header, first, rc))
        return rc;
    if (st.foreach_count + 1 >= 9999)
        return header_failed(err_msg(RC_SYNTAX), first);
    // The loop local and the kind of list.
    const char* p = skipb(header.c_str());
    std::string name;
    while (*p && *p != ' ')
        name += *p++;
    char local[40];
    if (name.empty())
        return header_failed(err_msg(RC_SYNTAX), first);
    if (lex_chklocal(local, name.c_str()) != 0)
        return header_failed(RC_SYNTAX, first);
    p = skipb(p);
    std::string kw;
    while (*p && *p != ' ')
        kw += *p++;
    p = skipb(p);
    const std::string rest = rtrim(p);

    ++st.foreach_count;
    char own[40];
    std::snprintf(own, sizeof own, "!%dfe", st.foreach_count);
    std::string listmac;  // the macro the loop reads
    bool own_list = false;
    if (kw == "in") {
        listmac = own;
        own_list = true;
        rc = mac_set(own, rest.c_str());
    } else if (kw == "of") {
        const char* q = p;
        std::string kind;
        while (*q && *q != ' ')
            kind += *q++;
        const std::string arg = rtrim(skipb(q));
        const char* k = kind.c_str();
        if (!kind.empty() && (prs_isabbrev(k, "local", 3) || prs_isabbrev(k, "global", 3))) {
            const bool is_local = k[0] == 'l';
            if (arg.empty() || arg.find(' ') != std::string::npos)
                rc = err_msg(RC_SYNTAX);
            else if (is_local) {
                char stored[40];
                rc = lex_chklocal(stored, arg.c_str()) ? RC_SYNTAX : 0;
                listmac = stored;
            } else {
                rc = lex_chkname(arg.c_str(), true);
                listmac = arg;
            }
        } else if (!kind.empty() && (prs_isabbrev(k, "varlist", 3) || prs_isabbrev(k, "newlist", 3))) {
            std::string names;
            rc = varlist_text(arg, k[0] == 'v', names);
            if (rc == 0) {
                listmac = own;
                own_list = true;
                rc = mac_set(own, names.c_str());
            }
        } else if (!kind.empty() && prs_isabbrev(k, "numlist", 3)) {
            // The expanded number list becomes the loop's own list.
            const int max = static_cast<int>(mac_macrolen() / 2);
            rc = prs_numlist_result(arg.c_str(), own, 0, max, 0, 0, 0);
            if (rc)
                rc = err_msg(rc);
            listmac = own;
            own_list = true;
        } else if (kind == "any") {
            listmac = own;
            own_list = true;
            rc = mac_set(own, arg.c_str());
        } else {
            rc = err_msg(RC_SYNTAX);
        }
    } else {
        rc = err_msg(RC_SYNTAX);
    }
    if (rc) {
        if (own_list)
            mac_drop(own);
        --st.foreach_count;
        return header_failed(rc, first);
    }

    loop_passes loop{first};
    char s_fe[40];
    std::memcpy(s_fe, st.fe_list, sizeof s_fe);
    const int s_pos = st.fe_pos;
    std::snprintf(st.fe_list, sizeof st.fe_list, "%s", listmac.c_str());
    st.fe_pos = 0;
    std::string elem;
    int pos = 0;
    // The loop local is dropped at the top of each pass and defined anew
    // from the next element; when it is itself the list, it must be gone
    // before the list is read.  Otherwise it is refilled (mac_reset), which
    // leaves the store as dropping and defining would.
    const bool local_is_list = listmac == local;
    for (;;) {
        const bool end = loop.must_end(rc);
        if (end || local_is_list)
            mac_drop(local);
        if (end)
            break;
        // The list's length from its object (text length plus one), not by
        // counting it again each pass: a long list would cost its square.
        int size = 0;
        const char* list = mac_find_len(listmac.c_str(), &size);
        if (!list) {
            list = "";
            size = 1;
        }
        if (pos > size - 1 || !flow_list_next(list, pos, elem)) {
            mac_drop(local);
            break;
        }
        st.fe_pos = pos;
        mac_reset(local, elem.c_str());  // an empty element leaves it undefined
        if (!loop.run(rc))
            break;
    }
    if (own_list)
        mac_drop(own);
    --st.foreach_count;
    std::memcpy(st.fe_list, s_fe, sizeof s_fe);
    st.fe_pos = s_pos;
    return loop.finish(rc);
}

void flow_ferest(char* buf, std::size_t size)
{
    if (size == 0)
        return;
    buf[0] = '\0';
    if (!st.fe_list[0])
        return;
    const char* list = mac_find(st.fe_list);
    if (!list || st.fe_pos > static_cast<int>(std::strlen(list)))
        return;
    std::snprintf(buf, size, "%s", list + st.fe_pos);
}

// ---- continue ---------------------------------------------------------------------------------

int cmd_continue(int)
{
    if (!st.in_loop)
        return err_msg(119);
    int rc = prs_standard(continue_syntax);
    if (rc)
        return rc;
    const bool brk = prs_opt_onoff("break", 2, 0) != 0;
    if ((rc = prs_opt_check()))
        return rc;
    st.continue_state = brk ? 2 : 1;
    st.flow_skipping = true;
    return 0;
}
