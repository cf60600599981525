// Command input streams, do-files and execution levels: how command text
// reaches the interpreter from files, the logical lines of do-file text
// (comments, continuation, the semicolon delimiter), the do, run and exit
// commands, the argument macros of a level, and the record that every level
// saves and restores.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "commands.h"
#include "interp_private.h"
#include "zanto/platform/break.h"
#include "zanto/interp/by.h"
#include "zanto/core/class_hooks.h"
#include "zanto/data/dataset.h"
#include "zanto/interp/est_hooks.h"
#include "zanto/expr/expr.h"
#include "zanto/core/fileio.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

constexpr prs_spec exit_syntax{.varlist = prs_notallowed,
                               .exp = prs_optional,
                               .if_clause = prs_notallowed,
                               .in_range = prs_notallowed,
                               .options = prs_allowed};

// ---- Streams -----------------------------------------------------------------------

struct prog_stream {
    int fd = -1;
    int pos = 0;          // read position in buf
    int count = 0;        // bytes in buf
    std::string pending;  // characters given back, read again last-in first-out
    unsigned char buf[512] = {};
    long long length = 0;  // file length in bytes (batch progress)
    long long consumed = 0;
    bool toolong = false;  // ended by a line longer than the command buffer
};

prog_stream* prog_fopen(const char* path, int* rc)
{
    const int fd = fio_open(path, 0);
    if (fd < 0) {
        *rc = -fd;
        return nullptr;
    }
    auto s = std::make_unique<prog_stream>();
    s->fd = fd;
    const long n = fio_read(fd, s->buf, sizeof s->buf);
    // A Break that ends the first read (a FIFO whose writer waits) ends the
    // open: the level's first line would clear it and wait again.
    if (n < 0 && break_rc) {
        fio_close(fd);
        *rc = RC_BREAK;
        return nullptr;
    }
    s->count = n > 0 ? static_cast<int>(n) : 0;
    *rc = 0;
    return s.release();
}

int prog_fgetc_raw(prog_stream* s)
{
    if (!s->pending.empty()) {
        const int c = static_cast<unsigned char>(s->pending.back());
        s->pending.pop_back();
        return c;
    }
    if (s->pos >= s->count) {
        const long n = fio_read(s->fd, s->buf, sizeof s->buf);
        // A Break ends the stream, however much more it holds (an endless
        // device or FIFO, a huge file).
        if (n <= 0 || brk_pollread(n))
            return -1;
        s->count = static_cast<int>(n);
        s->pos = 0;
    }
    ++s->consumed;
    return s->buf[s->pos++];
}

int prog_fgetc(prog_stream* s)
{
    const int c = prog_fgetc_raw(s);
    if (c != '\r')
        return c;
    const int d = prog_fgetc_raw(s);
    if (d != '\n' && d != -1)
        s->pending.push_back(static_cast<char>(d));
    return '\n';
}

static void prog_unget(prog_stream* s, int c)
{
    if (c >= 0)
        s->pending.push_back(static_cast<char>(c));
}

void prog_fclose(prog_stream* s)
{
    if (!s)
        return;
    fio_close(s->fd);
    delete s;
}

// ---- Logical lines ------------------------------------------------------------------

namespace {

// The echo of the physical lines of the current do-file.  The argument of
// `set httpproxypw` is echoed as stars.
struct line_echo {
    bool on = false;
    bool continuation = false;  // echo behind "> "
    bool secret = false;        // the rest of the physical line is a password
    std::string text;

    void show(const std::string& t)
    {
        std::string shown = t;
        if (settings_maskpassword(shown, secret))
            secret = true;
        out_echo(shown);
    }
    void add(int c)
    {
        if (!on)
            return;
        text += static_cast<char>(c);
        if (text.size() > 500) {
            show(text);
            text.clear();
        }
    }
    void end_physical()
    {
        if (!on)
            return;
        if (continuation && !text.empty())
            text.insert(0, "> ");
        show(text + "\n");
        text.clear();
        secret = false;
    }
    void flush_partial()
    {
        if (on && !text.empty()) {
            if (continuation)
                text.insert(0, "> ");
            show(text);
            text.clear();
        }
    }
};

}  // namespace

int prog_readline(char* buf, std::size_t cap, prog_stream* s, int delimit, bool* eof)
{
    line_echo echo;
    echo.on = (s == interp_state.cur_stream);
    std::size_t n = 0;      // characters stored
    int comment_depth = 0;  // nested block comments
    int cquote = 0;         // nested compound quotes
    bool indquote = false;
    bool linecomment = false;
    bool join_next = false;  // "///" seen: the next physical line continues
    bool at_physical_start = true;
    int column = 0;              // of the physical line, for tab stops
    int prev = -1;               // previous character of the logical line (-1: none)
    bool anything_read = false;  // non-blank (or comment) text read for the logical line
    bool hashline = false;       // first stored non-blank character is "#"
    int tab_blanks = 0;          // blanks still owed by a tab
    buf[0] = '\0';

    auto store = [&](int c) -> bool {
        if (n + 1 >= cap)
            return false;
        if (!hashline && c != ' ' && c != '\0') {
            bool only_blanks = true;
            for (std::size_t i = 0; i < n; ++i)
                if (buf[i] != ' ')
                    only_blanks = false;
            if (only_blanks && c == '#')
                hashline = true;
        }
        buf[n++] = static_cast<char>(c);
        buf[n] = '\0';
        return true;
    };
    auto too_long = [&]() {
        echo.flush_partial();
        if (echo.on)
            out_echo("\n");
        {
            out_classkeep keep;
            out_textin(OUT_ERROR, "input too long\n");
        }
        buf[0] = '\0';
        *eof = true;
        s->toolong = true;
        return 0;
    };

    for (;;) {
        int c;
        if (tab_blanks > 0) {
            --tab_blanks;
            c = ' ';
        } else {
            c = prog_fgetc(s);
            if (c == -1) {
                *eof = true;
                buf[0] = '\0';
                return 0;
            }
            if (c == '\t') {
                echo.add(c);
                tab_blanks = 8 - column % 8;
                continue;
            }
            if ((c < 32 && c != '\n') || c == 255)
                continue;
            if (c != '\n')
                echo.add(c);
        }

        if (c == '\n') {
            if (delimit == 1 && !anything_read && comment_depth == 0 && !join_next &&
                echo.text.find_first_not_of(' ') == std::string::npos) {
                // The rest of a physical line after a ";" held nothing.
                echo.text.clear();
                column = 0;
                linecomment = false;
                at_physical_start = true;
                continue;
            }
            echo.end_physical();
            column = 0;
            linecomment = false;
            if (comment_depth > 0) {
                at_physical_start = true;
                echo.continuation = true;
                continue;
            }
            if (join_next) {
                join_next = false;
                at_physical_start = true;
                echo.continuation = true;
                continue;
            }
            if (delimit == 0 || hashline) {
                return static_cast<int>(n);
            }
            // Semicolon mode: the line feed becomes a blank unless nothing but
            // blanks has been read for the logical line; a physical line that
            // contributed nothing does not make the next one a continuation.
            if (anything_read) {
                if (!store(' '))
                    return too_long();
                prev = '\n';
                echo.continuation = true;
            }
            at_physical_start = true;
            continue;
        }
        ++column;

        if (linecomment)
            continue;  // the rest of the physical line is not stored

        if (comment_depth > 0) {
            anything_read = true;
            if (c == '*') {
                const int d = prog_fgetc(s);
                if (d == '/') {
                    echo.add(d);
                    ++column;
                    --comment_depth;
                    continue;
                }
                prog_unget(s, d);
            } else if (c == '/') {
                const int d = prog_fgetc(s);
                if (d == '*') {
                    echo.add(d);
                    ++column;
                    ++comment_depth;
                    continue;
                }
                prog_unget(s, d);
            }
            continue;
        }

        if (cquote == 0 && !indquote && c == '/') {
            const int d = prog_fgetc(s);
            if (d == '*') {
                echo.add(d);
                ++column;
                ++comment_depth;
                anything_read = true;
                at_physical_start = false;
                continue;
            }
            if (d == '/') {
                const bool nothing_before = (n == 0) || (at_physical_start && prev != '\n');
                const bool blank_before = (prev == ' ');
                if (nothing_before || blank_before) {
                    echo.add(d);
                    ++column;
                    const int e = prog_fgetc(s);
                    if (e == '/' && delimit == 0) {
                        echo.add(e);
                        join_next = true;
                        linecomment = true;
                    } else {
                        prog_unget(s, e);
                        linecomment = true;
                    }
                    anything_read = true;
                    if (delimit == 1 && !join_next) {
                        // In semicolon mode the line feed that ends a line
                        // comment is not stored: consume the rest here.
                        for (;;) {
                            const int f = prog_fgetc(s);
                            if (f == -1) {
                                *eof = true;
                                buf[0] = '\0';
                                return 0;
                            }
                            if (f == '\n') {
                                echo.end_physical();
                                echo.continuation = true;
                                column = 0;
                                at_physical_start = true;
                                linecomment = false;
                                break;
                            }
                            if (f >= 32 && f != 255)
                                echo.add(f);
                        }
                    }
                    continue;
                }
            }
            prog_unget(s, d);
        }

        // Compound quotes and double quotes.
        if (c == '`') {
            const int d = prog_fgetc(s);
            prog_unget(s, d);
            if (d == '"')
                ++cquote;
        } else if (c == '"') {
            const int d = prog_fgetc(s);
            prog_unget(s, d);
            if (d == '\'' && cquote > 0)
                --cquote;
            else if (cquote == 0)
                indquote = !indquote;
        } else if (c == ';' && delimit == 1 && !indquote) {
            echo.end_physical();
            return static_cast<int>(n);
        }

        if (c != ' ')
            anything_read = true;
        at_physical_start = false;
        if (!store(c))
            return too_long();
        prev = c;
    }
}

// ---- Execution levels -----------------------------------------------------------------

namespace {

// The file name and options of do and run: the file, its arguments, and after
// the last comma of the line the options stop (negated: go on after errors)
// and delay (no effect).
int parse_do_line(char* file, std::string& args, bool& stop)
{
    int rc = tok_filespec(file);
    if (rc)
        return err_msg(rc);
    std::string rest = tok_rest();
    // Options follow the last comma outside double quotes.
    std::size_t comma = std::string::npos;
    bool inq = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '"')
            inq = !inq;
        else if (rest[i] == ',' && !inq)
            comma = i;
    }
    stop = true;
    if (comma == std::string::npos) {
        args = rest;
        return 0;
    }
    args = rest.substr(0, comma);
    // Parse the options from the comma on.
    const char* at = tok_rest() + comma;
    tok_begin(at);
    tok_next(tok_delims_std);  // the comma
    // A fresh option list every time: one refused before must not linger.
    prs_options_fresh();
    rc = prs_options();
    if (rc)
        return rc;
    // The option readers move the tokenizer to the options they find; the
    // text after the list is read from where the list ended.
    tok_pos after;
    tok_getpos(after);
    stop = prs_opt_onoff("stop", 1, 1) != 0;
    prs_opt_onoff("delay", 1, 0);
    rc = prs_opt_check();
    if (rc)
        return rc;
    tok_setpos(after);
    const char* left = tok_next(tok_delims_std);
    if (*left)
        return err_notallowed(left);
    return 0;
}

}  // namespace

int prog_setargs(const char* text)
{
    while (*text == ' ')
        ++text;
    const std::size_t macrolen = mac_macrolen();
    if (std::strlen(text) >= macrolen)
        return err_msg(RC_CMDTOOLONG);
    if (*text)
        mac_set("_0", text);
    const char* p = text;
    int k = 0;
    std::string tok;
    char name[16];
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        tok.clear();
        if (p[0] == '`' && p[1] == '"') {
            p = flow_cquote_text(p, tok);
        } else if (*p == '"') {
            const char* q = p + 1;
            while (*q && *q != '"' && !(q[0] == '`' && q[1] == '"'))
                tok += *q++;
            if (*q == '"')
                ++q;
            p = q;
        } else {
            while (*p && *p != ' ' && *p != '"' && !(p[0] == '`' && p[1] == '"'))
                tok += *p++;
        }
        if (tok.size() >= macrolen)
            return err_msg(RC_SYNTAX);
        std::snprintf(name, sizeof name, "_%d", ++k);
        if (tok.empty())
            mac_set_empty(name);
        else
            mac_set(name, tok.c_str());
    }
    return 0;
}

namespace {

// What every do-file, run and program level saves of its caller and puts
// back when it ends.
struct exec_context {
    // A level run from inside a command (a program it calls) compiles
    // conditions of its own: the command's `if` scopes answer none of them.
    prs_ifahead::hidden if_scopes;
    prog_stream* stream = nullptr;     // the new level's input stream (do-file levels)
    std::int32_t tmpname_counter = 0;  // temporary-name counter at the start
    std::int32_t tmpfile_counter = 0;  // temporary-file counter at the start
    std::uint64_t files_mark = 0;      // `file` handles opened before the level began
    bool graph_wasopen = false;        // an old-style graph page was open when it began
    interp_level_t caller;             // the caller's level record
    int hook_word = 0;                 // what est_hooks.level_enter returned
    // What the level changes of other records, put back when it ends.
    int caller_more = 0;
    int caller_trace_base = 0, caller_trace_limit = 32000;
    bool caller_trace = false;
    bool caller_rmsg = false;
    unsigned char caller_quiet = 0;
    int caller_by_state = 0;
    bool caller_vars_added = false;
    bool caller_cls_temps = false;  // the caller's class-objects-created mark
    bool prog_was_running = false;  // the called program's previous running flag
    // the program of a program level, found again when the level ends
    char prog_name[33] = {};
    char prog_storedowner[33] = {};
    void* prog = nullptr;
};

// The profiler's clock: seconds since it was last restarted, restarting it.
double prof_lap()
{
    prog_stamp now{};
    prog_clock(now, false);
    prog_stamp last{};
    last.clock = interp_state.prof_clock;
    interp_state.prof_clock = now.clock;
    return prog_elapsed_secs(last, now);
}

// Opens a level.  For do-file levels `file` is the path; for program levels
// `prog` is the program being called; a program handed over by the class
// system (`handed`) runs under the version recorded with it.
int level_enter(exec_context& ctx, int kind, const char* file, const std::string& args, bool stop, void* prog,
                bool handed = false)
{
    interp_state_t& st = interp_state;
    if (st.depth >= PROG_MAXDEPTH)
        return err_msg(RC_LIMIT);
    int rc = 0;
    if (kind != 3) {
        ctx.stream = prog_fopen(file, &rc);
        if (!ctx.stream)
            return rc;
        ctx.stream->length = 0;
    } else {
        stop = true;
        if (settings.profiling)
            prof_charge(st.prog_owner, st.prog_name, prof_lap(), 0);
    }
    ctx.tmpname_counter = paths_state.namecounter;
    ctx.tmpfile_counter = paths_state.filecounter;
    ctx.files_mark = prog_hooks.level_mark ? prog_hooks.level_mark() : 0;
    ctx.graph_wasopen = prog_hooks.graph_isopen && prog_hooks.graph_isopen();

    ++st.mac_localns;
    rc = prog_setargs(args.c_str());
    if (rc) {
        nobj_freetype(st.mac_localns);
        paths_state.namecounter = ctx.tmpname_counter;
        --st.mac_localns;
        prog_fclose(ctx.stream);
        ctx.stream = nullptr;
        return rc;
    }
    if (kind == 3 && settings.trace)
        trace_sep(0, prog_header(prog)->owner[0] ? prog_header(prog)->owner : "", nobj_name(prog));

    // The caller's level, and what the level changes of other records.
    ctx.caller = interp_state;
    ctx.caller_more = settings.more;
    ctx.caller_trace = settings.trace;
    ctx.caller_trace_base = settings.trace_base;
    ctx.caller_trace_limit = settings.trace_limit;
    ctx.caller_quiet = out_quiet;
    ctx.caller_by_state = prs_cmd.by_state;
    ctx.hook_word = est_hooks.level_enter ? est_hooks.level_enter() : 0;
    st.prog_body = nullptr;
    st.prog_lineidx = 0;
    st.prog_linecount = 0;
    st.preserve_mark = -1;
    st.stop_on_error = stop;
    st.flow_skipping = false;

    if (kind == 3) {
        ctx.caller_rmsg = settings.rmsg;
        settings.rmsg = false;
        st.running_program = true;
        prog_hdr* h = prog_header(prog);
        std::snprintf(st.prog_name, sizeof st.prog_name, "%s", nobj_name(prog));
        std::snprintf(st.cmdword, sizeof st.cmdword, "%s", nobj_name(prog));
        std::snprintf(st.prog_owner, sizeof st.prog_owner, "%s", h->owner[0] ? h->owner : nobj_name(prog));
        std::snprintf(ctx.prog_name, sizeof ctx.prog_name, "%s", nobj_name(prog));
        std::snprintf(ctx.prog_storedowner, sizeof ctx.prog_storedowner, "%s", h->owner);
        ctx.prog = prog;
        ctx.prog_was_running = h->running != 0;
        h->running = 1;
        h->lastuse = st.cmd_clock;
        st.rclass = h->rclass;
        st.scoped_lookup = h->classfile != 0;
        st.sortpreserve = h->sortpreserve != 0;
    } else {
        st.cur_stream = ctx.stream;
        st.delimit = 0;
        if (st.loading)
            st.prog_owner[0] = '\0';
        st.running_program = false;
        st.rclass = 0;
        prs_cmd.by_state = 0;
        st.sortpreserve = false;
        st.scoped_lookup = false;
    }
    ctx.caller_vars_added = ds_obsarea.tempvars;
    ds_obsarea.tempvars = false;
    if (cls_hooks.temps_made) {
        ctx.caller_cls_temps = cls_hooks.temps_made();
        cls_hooks.set_temps_made(false);
    }
    st.base_quiet = out_quiet;
    if (kind == 1 && out_quiet < OUT_QUIETLY)
        out_quiet = OUT_QUIETLY;
    ++st.depth;
    // The version the level began under is its caller's (what _caller()
    // answers); a program handed over by the class system then runs under
    // the version recorded with it.
    st.level_version = st.version;
    if (handed)
        st.version = prog_header(prog)->version;
    st.in_loop = false;
    st.continue_state = 0;
    if (kind == 3) {
        // The locals of a program called under `by`, and the sort order of a
        // sortpreserve program.  A failure here is the call's code; the
        // level is open and the caller closes it.
        if ((rc = by_setlocals()) != 0)
            return -rc;
        if (st.sortpreserve && (rc = by_sortsave()) != 0) {
            st.sortpreserve = false;
            return -rc;
        }
    }
    return 0;
}

int level_leave(exec_context& ctx, int kind, int code, bool keep_class_result = false)
{
    interp_state_t& st = interp_state;
    if (kind == 3 && settings.profiling)
        prof_charge(st.prog_owner, st.prog_name, prof_lap(), 1);
    if (kind != 3) {
        prog_fclose(ctx.stream);
        st.eof = false;
    } else {
        settings.rmsg = ctx.caller_rmsg;
        // The program may have been dropped meanwhile only when it was not
        // running, which it was: find it again to clear its running flag.
        for (void* p = nobj_lookup(ctx.prog_name, NOBJ_PROGRAM); p; p = nobj_findnext(p, NOBJ_PROGRAM)) {
            if (p == ctx.prog && !ctx.prog_was_running)
                prog_header(p)->running = 0;
        }
    }
    const int ending_rclass = st.rclass;
    const bool level_sortpreserve = st.sortpreserve;

    out_quiet = ctx.caller_quiet;
    // Temporary `file` handles opened at this level are closed with it.
    if (prog_hooks.level_close)
        prog_hooks.level_close(ctx.files_mark);
    if (prog_hooks.graph_close)
        prog_hooks.graph_close(ctx.graph_wasopen);
    if (st.version >= 310)
        tmp_rollback(ctx.tmpfile_counter);

    // The caller's level comes back in one copy; the level's program is
    // found again by name when the caller fetches its next line.
    static_cast<interp_level_t&>(st) = ctx.caller;
    st.prog_body = nullptr;
    st.prog_linecount = 0;
    settings.trace = ctx.caller_trace;
    settings.trace_base = ctx.caller_trace_base;
    settings.trace_limit = ctx.caller_trace_limit;
    if (settings.more != ctx.caller_more) {
        settings.more = ctx.caller_more;
        if (qtx_results)
            qtx_setmoreon(qtx_results, settings.more != 1);
    }
    prs_cmd.by_state = ctx.caller_by_state;

    // The sort order saved at the start of a sortpreserve program.
    // When it cannot be restored (a sort variable was dropped), the program
    // ends with that code after its message.
    if (kind == 3 && level_sortpreserve) {
        const int restored = by_sortrestore();
        if (restored && code == 0)
            code = restored;
    }
    // Held results under the level's temporary names go with it.
    if (st.rhold_temp) {
        ret_drop_temp(ctx.tmpname_counter);
        st.rhold_temp = false;
    }
    // Held estimation results come back (their sample variable may carry a
    // temporary name) before the level's temporary variables go.
    if (est_hooks.level_leave)
        est_hooks.level_leave(ctx.hook_word, ctx.tmpname_counter);
    if (ds_obsarea.tempvars)
        prog_droptempvars(ctx.tmpname_counter);
    if (!ds_obsarea.tempvars)
        ds_obsarea.tempvars = ctx.caller_vars_added;
    // Class objects made under the level's temporary names go with it.
    if (cls_hooks.temps_made) {
        if (cls_hooks.temps_made())
            cls_hooks.droptemps(ctx.tmpname_counter);
        if (!cls_hooks.temps_made())
            cls_hooks.set_temps_made(ctx.caller_cls_temps);
    }

    // Locals, pending return values and temporary objects of the level.
    prog_level_results(ctx.tmpname_counter, ending_rclass);
    paths_state.namecounter = ctx.tmpname_counter;

    --st.depth;
    --st.mac_localns;
    if (kind == 3 && settings.trace)
        trace_sep(1, ctx.prog_storedowner, ctx.prog_name);
    if (!keep_class_result && cls_hooks.dropresult)
        cls_hooks.dropresult();

    if (kind == 0) {
        out_classkeep keep;
        out_nlin(OUT_TEXT2);
        out_text("end of do-file\n");
    }
    return code;
}

// The lines of a level, until they end, a Break, a failing line (with
// stop-on-error) or a stop request.
int level_run(int kind)
{
    interp_state_t& st = interp_state;
    int code = 0;
    for (bool first = true;; first = false) {
        // A Break that came while the line that opened this level started
        // (that line cleared the Break words before) is the person's: the
        // level stops before its first line rather than clear it.
        if (first && break_rc) {
            code = RC_BREAK;
            break;
        }
        brk_clear();
        if (kind == 0 || kind == 1) {
            out_class = OUT_TEXT2;  // kept on purpose: the level's lines are echoed in it
            if (kind == 0)
                out_nl();
        }
        if (prog_nextline(true) != 0) {
            // A line too long for the command buffer ends the do-file as a
            // failure, not as its end: the lines after it never ran.
            code = break_rc ? RC_BREAK : (kind != 3 && st.cur_stream && st.cur_stream->toolong) ? RC_CMDTOOLONG : 0;
            break;
        }
        if (break_rc) {
            code = RC_BREAK;
            break;
        }
        const int go_on = prog_execline();
        if (st.stop_on_error && st.line_rc != 0) {
            code = st.line_rc;
            break;
        }
        if (!go_on)
            break;
        // A Break that came while the line ran and that the line did not
        // act on (a command that finishes its work rather than stop half
        // way) is still pending when the next line is to be read: it ends
        // the level as a Break.
        if (break_rc && st.line_rc != RC_BREAK) {
            code = RC_BREAK;
            break;
        }
    }
    return code;
}

}  // namespace

int cmd_do(int kind)
{
    interp_state_t& st = interp_state;
    if (kind == 3) {
        void* prog = prog_find(st.cmdword, st.prog_owner, 1);
        if (!prog)
            return err_name(5, st.cmdword);
        exec_context ctx;
        const std::string args = tok_rest();
        int rc = level_enter(ctx, 3, nullptr, args, true, prog);
        if (rc > 0)
            return rc;
        const int code = rc < 0 ? -rc : level_run(3);
        // A snapshot preserved at this level is restored before the level's
        // temporary files (the snapshot among them) are erased.
        if (prog_hooks.level_restore)
            prog_hooks.level_restore();
        return level_leave(ctx, 3, code);
    }
    char file[PATH_BUFSIZE];
    std::string args;
    bool stop = true;
    int rc = parse_do_line(file, args, stop);
    if (rc)
        return rc;
    std::snprintf(fname_buf, sizeof fname_buf, "%s", file);
    rc = fname_defext("do");
    if (rc)
        return rc;
    std::string path = fname_buf;

    exec_context ctx;
    rc = level_enter(ctx, kind, path.c_str(), args, stop, nullptr);
    if (rc)
        return rc;
    const int code = level_run(kind);
    if (prog_hooks.level_restore)
        prog_hooks.level_restore();
    return level_leave(ctx, kind, code);
}

int prog_call(void* prog, const char* args, bool keep_class_result)
{
    if (!prog || nobj_typeof(prog) != NOBJ_PROGRAM)
        return RC_UNRECOGNIZED;
    exec_context ctx;
    const std::string a = args ? args : "";
    int rc = level_enter(ctx, 3, nullptr, a, true, prog, true);
    if (rc > 0)
        return rc;
    const int code = rc < 0 ? -rc : level_run(3);
    if (prog_hooks.level_restore)
        prog_hooks.level_restore();
    return level_leave(ctx, 3, code, keep_class_result);
}

// ---- The ado-loading context ----------------------------------------------------------

namespace {

struct ado_ctx_header {
    std::int32_t stamp;
    bool classfile;
    tok_pos pos;
    char owner[33];
    char cmdword[33];
};

}  // namespace

bool prog_ctx_push(int depth, bool classfile, const char* path)
{
    interp_state_t& st = interp_state;
    char name[16];
    std::snprintf(name, sizeof name, "%d", depth);
    const std::size_t linelen = std::strlen(st.line) + 1;
    void* p = nobj_new(name, NOBJ_CMDBUF, 0, sizeof(ado_ctx_header) + linelen);
    if (!p) {
        out_classguard guard;
        out_textin(OUT_ERROR, "...meaning insufficient memory to load ado-file\n");
        return false;
    }
    auto* h = static_cast<ado_ctx_header*>(p);
    h->stamp = st.adoload_stamp;
    h->classfile = st.classfile;
    tok_getpos(h->pos);
    std::memcpy(h->owner, st.prog_owner, sizeof h->owner);
    std::memcpy(h->cmdword, st.cmdword, sizeof h->cmdword);
    std::memcpy(static_cast<char*>(p) + sizeof(ado_ctx_header), st.line, linelen);

    std::memcpy(st.prog_owner, st.cmdword, sizeof st.prog_owner);
    std::string quoted = "\"";
    quoted += path;
    quoted += "\"";
    prog_setline(quoted.c_str());
    st.adoload_stamp = st.cmd_clock;
    st.classfile = classfile;
    return true;
}

bool prog_ctx_pop(int depth)
{
    interp_state_t& st = interp_state;
    char name[16];
    std::snprintf(name, sizeof name, "%d", depth);
    void* p = nobj_lookup(name, NOBJ_CMDBUF);
    if (!p) {
        st.adoload_stamp = 0;
        return false;
    }
    auto* h = static_cast<ado_ctx_header*>(p);
    const ado_ctx_header saved = *h;
    prog_setline(static_cast<char*>(p) + sizeof(ado_ctx_header));
    tok_setpos(saved.pos);
    std::memcpy(st.prog_owner, saved.owner, sizeof st.prog_owner);
    std::memcpy(st.cmdword, saved.cmdword, sizeof st.cmdword);
    nobj_free(p);
    prog_ado_evict(st.adoload_stamp);
    st.adoload_stamp = saved.stamp;
    st.classfile = saved.classfile;
    return true;
}

int cmd_exit(int)
{
    interp_state_t& st = interp_state;
    prs_imply_equals();
    int rc = prs_standard(exit_syntax);
    if (rc)
        return rc;
    const bool clear = prs_opt_onoff("clear", 5, 0) != 0;
    const bool whole = prs_opt_onoff("ZANTO", 5, 0) != 0;
    rc = prs_opt_check();
    if (rc)
        return rc;
    if ((st.depth == 0 || whole) && ds_obsarea.changed && !clear)
        return err_msg(RC_DATALOST);
    if (prs_cmd.exp_given) {
        // Truncated to an integer; a value beyond the range of return codes
        // (a missing value included) is held at its end, as `error` holds
        // it, so that it never turns into 0.
        const double v = expr_evalnum(&prs_expcode(), 1);
        constexpr double most = 2147483647.0;
        const long long code = v >= -most && v <= most ? static_cast<long long>(v)
                               : v < 0                 ? -2147483647LL
                                                       : 2147483647LL;
        if (code != 0) {
            if (!(st.running_program && prs_cmd.by_state != 0 && (code == 2000 || code == 2001)))
                return static_cast<int>(code);
        }
    }
    st.stop_request = true;
    if (whole)
        st.exit_while_exiting = true;
    return 0;
}
