// Line execution and the main loop's line fetch: every command line, typed,
// read from a do-file or taken from a stored program, is fetched by
// prog_nextline and executed by prog_execline; prog_showrc shows its outcome.
// The prefix commands (quietly, noisily, capture, break, nobreak) and push live
// here because they re-enter the dispatcher for the rest of their line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "interp_private.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/graph_hooks.h"
#include "zanto/render/grwin.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

prog_hooks_t prog_hooks;

// ---- Clock ---------------------------------------------------------------------

void prog_clock(prog_stamp& s, bool with_time)
{
    s.clock = plat_ticks();
    if (with_time) {
        plat_tm tm{};
        plat_localtime(tm);
        s.hour = tm.hour;
        s.minute = tm.minute;
        s.second = tm.second;
        s.month = tm.month;
        s.day = tm.day;
        s.year = tm.year;
    } else {
        s.hour = 0;
    }
}

void prog_elapsed(const prog_stamp& a, const prog_stamp& b, int* secs, int* hundredths)
{
    const std::uint32_t ms = b.clock - a.clock;
    int s = static_cast<int>(ms / 1000);
    const int rem = static_cast<int>(ms % 1000);
    int h = (2 * 100 * rem / 1000 + 1) / 2;  // rounded to the nearest hundredth
    if (h >= 100) {
        h -= 100;
        ++s;
    }
    *secs = s;
    *hundredths = h;
}

double prog_elapsed_secs(const prog_stamp& a, const prog_stamp& b)
{
    return static_cast<double>(b.clock - a.clock) / 1000.0;
}

std::uint32_t prog_linehash(const char* text)
{
    std::uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        h = 31u * h + *p;
    return h % 1997333137u;
}

// ---- The command-line buffer ------------------------------------------------------

void prog_setline(const char* text)
{
    interp_state_t& st = interp_state;
    if (!st.line)
        return;
    std::size_t n = std::strlen(text);
    if (n >= st.line_cap)
        n = st.line_cap - 1;
    std::memmove(st.line, text, n);
    st.line[n] = '\0';
    tok_begin(st.line);
}

static_assert(sizeof interp_state.cmdword == 33, "prog_nested_command keeps the whole command word");

prog_nested_command::prog_nested_command()
{
    if (interp_state.line)
        line_.assign(interp_state.line);
    std::memcpy(cmdword_, interp_state.cmdword, sizeof cmdword_);
}

prog_nested_command::~prog_nested_command()
{
    interp_state_t& st = interp_state;
    if (st.line && st.line_cap > 0) {
        const std::size_t n = std::min(line_.size(), st.line_cap - 1);
        std::memcpy(st.line, line_.data(), n);
        st.line[n] = '\0';
    }
    std::memcpy(st.cmdword, cmdword_, sizeof cmdword_);
}

void prog_take_cmdword()
{
    // At most 32 characters are kept: copied as far as that, without first
    // measuring the whole token.
    const char* tok = tok_next(tok_delims_std);
    char* word = interp_state.cmdword;
    std::size_t n = 0;
    while (n < 32 && tok[n] != '\0') {
        word[n] = tok[n];
        ++n;
    }
    word[n] = '\0';
}

// ---- Fetching a line -------------------------------------------------------------

namespace {

bool blank_or_comment(const char* line)
{
    while (*line == ' ')
        ++line;
    return *line == '\0' || *line == '*';
}

}  // namespace

int prog_nextline(bool allow_program)
{
    interp_state_t& st = interp_state;
    const bool busy = st.busy;
    for (;;) {
        if (allow_program && st.running_program) {
            // The next stored line of the running program, found again by
            // name when its body is not known (or was freed meanwhile).
            if (!st.prog_body || nobj_store.running_body != st.prog_body) {
                void* body = prog_find(st.prog_name, st.prog_owner, 1);
                if (!body)
                    return 1;
                st.prog_body = body;
                st.prog_linecount = prog_nlines(body);
                nobj_store.running_body = body;
            }
            if (st.prog_lineidx >= st.prog_linecount)
                return 1;
            const char* stored = prog_line(st.prog_body, st.prog_lineidx);
            // The indentation byte becomes a blank.
            std::size_t n = std::strlen(stored + 1);
            if (n + 1 >= st.line_cap)
                n = st.line_cap - 2;
            st.line[0] = ' ';
            std::memcpy(st.line + 1, stored + 1, n);
            st.line[n + 1] = '\0';
            ++st.prog_lineidx;
            if (settings.trace)
                trace_line(0);
            if (blank_or_comment(st.line))
                continue;
            tok_begin(st.line);
            return 0;
        }
        if (st.cur_stream && break_rc)
            return 1;
        st.busy = false;
        if (prog_hooks.readline)
            prog_hooks.readline(st.line_cap, true, false);
        else
            st.line[0] = '\0';
        st.busy = busy;
        if (st.cur_stream && st.eof)
            return 1;
        if (!st.cur_stream && (!prog_hooks.input_ended || prog_hooks.input_ended()))
            return 1;
        if (blank_or_comment(st.line))
            continue;
        tok_begin(st.line);
        return 0;
    }
}

// ---- Executing a line ---------------------------------------------------------------

bool flow_loop_ahead()
{
    tok_posguard keep;
    for (;;) {
        const char* t = tok_next(tok_delims_std);
        if (prs_isabbrev(t, "capture", 3) || prs_isabbrev(t, "noisily", 1) || prs_isabbrev(t, "quietly", 1))
            continue;
        return prs_isabbrev(t, "forvalues", 4) || prs_isabbrev(t, "foreach", 7) || prs_isabbrev(t, "while", 2);
    }
}

int prog_execline()
{
    interp_state_t& st = interp_state;
    const bool busy = st.busy;
    st.busy = true;
    if (st.prog_exiting) {
        st.exit_while_exiting = true;
        st.stop_request = true;
        st.busy = busy;
        return 0;
    }
    brk_clear();
    st.stop_request = false;
    st.last_group = true;
    prs_cmd.by_state = 0;

    prog_stamp start{};
    // Lines of programs and loops show no return message, so their start
    // time is not read.
    const bool timed = settings.rmsg && !st.running_program;
    if (timed)
        prog_clock(start, false);

    int rc = 0;
    if (!st.running_program) {
        const bool loop = flow_loop_ahead();
        st.line_expanded = !loop;
        if (!loop)
            rc = mac_expand_line(st.line, st.line_cap);
    } else if (!st.flow_skipping) {
        const bool traced = settings.trace && settings.traceexpand;
        const std::uint32_t before = traced ? prog_linehash(st.line) : 0;
        rc = mac_expand_line(st.line, st.line_cap);
        if (traced && rc == 0 && prog_linehash(st.line) != before)
            trace_line(1);
    }

    if (rc == 0) {
        tok_begin(st.line);
        prog_take_cmdword();
        rc = prog_dispatch();
        ds_obsarea.nvar = ds_obsarea.nvar_committed;
    }
    st.line_rc = rc;

    if (st.stop_request) {
        if (st.exit_while_exiting)
            prog_exit(0);
        else
            st.stop_request = false;
        st.busy = busy;
        return 0;
    }
    prog_showrc(timed ? &start : nullptr);
    st.busy = busy;
    return 1;
}

void prog_showrc(const prog_stamp* start)
{
    interp_state_t& st = interp_state;
    out_class = OUT_TEXT2;  // kept on purpose: the class after a line, whether or not rc is shown
    if (st.running_program)
        return;  // lines of programs and loops show no return message
    prog_stamp end{};
    int secs = 0, hund = 0;
    if (settings.rmsg) {
        prog_clock(end, true);
        if (start)
            prog_elapsed(*start, end, &secs, &hund);
    }
    const int rc = st.line_rc;
    if (rc != 0) {
        if (rc == RC_BREAK) {
            out_applyclass(OUT_ERROR);
            out_prompt("");
            out_qtx("{hline 2}Break{hline 2}\n");
        }
        out_applyclass(OUT_TEXT2);
        char buf[80];
        std::snprintf(buf, sizeof buf, "{search r(%d):r(%d);}", rc, rc);
        out_qtx(buf);
        if (!settings.rmsg) {
            out_nl();
            return;
        }
    } else {
        if (!settings.rmsg)
            return;
        out_text("r;");
    }
    char buf[80];
    std::snprintf(buf, sizeof buf, " t=%d.%02d %d:%02d:%02d\n", secs, hund, end.hour, end.minute, end.second);
    out_text(buf);
    st.last_elapsed = secs + hund / 100.0;
}

// ---- Prefix commands ---------------------------------------------------------------

// quietly (arg 1) and noisily (arg 0).
int cmd_noisily(int quietly)
{
    interp_state_t& st = interp_state;
    const unsigned char before = out_quiet;
    unsigned char set = before;
    if (!st.flow_skipping) {
        if (quietly) {
            if (out_quiet != OUT_CAPTURE)
                out_quiet = OUT_QUIETLY;
        } else {
            out_quiet = st.version < 220 ? 0 : st.base_quiet;
        }
        set = out_quiet;
    }
    prog_take_cmdword();
    const int rc = prog_dispatch();
    ds_obsarea.nvar = ds_obsarea.nvar_committed;
    if (out_quiet == set)
        out_quiet = before;
    return rc;
}

int cmd_capture(int)
{
    interp_state_t& st = interp_state;
    prog_take_cmdword();
    const unsigned char before = out_quiet;
    out_quiet = OUT_CAPTURE;
    const int rc = prog_dispatch();
    out_quiet = before;
    ds_obsarea.nvar = ds_obsarea.nvar_committed;
    if (!st.flow_skipping) {
        st.capture_rc = rc;
        brk_clear();
    }
    return 0;
}

// break (arg 1) and nobreak (arg 0).
int cmd_break(int allow)
{
    prog_take_cmdword();
    const brk_allowscope scope(allow != 0);
    const int rc = prog_dispatch();
    ds_obsarea.nvar = ds_obsarea.nvar_committed;
    return rc;
}

int cmd_push(int)
{
    const char* rest = tok_rest();
    while (*rest == ' ')
        ++rest;
    if (*rest)
        if (prog_hooks.histadd)
            prog_hooks.histadd(rest);
    return 0;
}

void prog_exit(int code)
{
    interp_state_t& st = interp_state;
    // Open postfiles and file handles are closed so that what was written
    // reaches its files; a batch run with a first command ends at stage 17,
    // so that stage counts.
    if (st.init_stage >= 17 && prog_hooks.at_exit)
        prog_hooks.at_exit();
    // The sersets' temporary files go with the process.
    if (st.init_stage >= 16 && ser_hooks.dropall)
        ser_hooks.dropall();
    if (st.init_stage >= 4 && qtx_results)
        qtx_flush(qtx_results);
    if (st.prog_exiting)
        return;
    st.prog_exiting = true;
    grec_streamdelete(grwin_current ? &grwin_current->stream : nullptr);
    tmp_exit();
    if (code == 900) {
        out_shutdown();
        std::exit(900);
    }
}
