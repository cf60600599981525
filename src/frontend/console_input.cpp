// The console line reader: reads the next command line from the current
// do-file or from the keyboard queue, handles "#delimit" and "#review", expands
// function-key macros, echoes and records typed lines, and in batch mode opens
// the batch log and keeps it complete after every line.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "command_line.h"
#include "zanto/platform/break.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/menus.h"
#include "zanto/core/fileio.h"
#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/lang/parse.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/output_cmd/logs.h"
#include "zanto/interp/programs.h"
#include "zanto/output/qtx.h"
#include "zanto/platform/settings.h"

namespace {

struct console_t {
    char* line = nullptr;      // the line being built (the interpreter's buffer)
    std::size_t cap = 0;       // its capacity less one
    std::size_t len = 0;       // bytes stored
    bool pushed = false;       // the line began with the marker byte 255
    int readcount = 0;         // calls of con_readline
    char startup[4][80] = {};  // start-up message queue
    std::string batch_logname;
    std::string batch_job;
    // A pushed line holding a secret, and its text with the secret as stars.
    std::string secret_line, secret_shown;
};
console_t con;

void line_begin(char* buf, std::size_t size)
{
    con.line = buf;
    con.cap = size ? size - 1 : 0;
    con.len = 0;
    if (size)
        buf[0] = '\0';
}

std::size_t line_add(int b, bool raw)
{
    if (con.len >= con.cap)
        return con.len;
    con.line[con.len] = static_cast<char>(b);
    if (raw || b != 0)
        ++con.len;
    con.line[con.len] = '\0';
    return con.len;
}

// The text of function key c (351 to 360): the global macro F1 to F10, with a
// final ";" turned into an end of line.
std::string fkeytext(int c)
{
    char name[16];
    std::snprintf(name, sizeof name, "F%d", c - 350);
    int n = 0;
    const char* text = mac_find_len(name, &n);
    if (!text)
        return {};
    std::string s(text);
    if (s.size() > 299)
        s.resize(299);  // the expansion buffer holds 300 bytes
    if (!s.empty() && s.back() == ';')
        s.back() = '\n';
    return s;
}

}  // namespace

// ---- Keys ------------------------------------------------------------------------------

int con_readkey()
{
    for (;;) {
        int b = con_getkey();
        switch (b) {
        case 7:
            // A Break ended the wait: wait again, unless the process is to
            // end, which ends the line so that the interpreter can leave.
            if (brk_terminate)
                return 10;
            continue;
        case 2: return 371;
        case 4: return 338;
        case 5: return 337;
        case 6: {
            const int d = con_getkey();
            if (d >= '1' && d <= '9')
                return 350 + (d - '0');
            if (d == '0')
                return 360;
            continue;  // 6 followed by anything else is dropped with it
        }
        case 8: return 331;
        case 9: return 339;
        case 10:
        case 13: return 10;
        case 11: return 332;
        case 12: return 330;
        case 14: return 329;
        case 15: return 328;
        case 16: return 333;
        case 18: return 370;
        case 20: return 334;
        case 21: return 335;
        case 23: return 341;
        case 24: return 336;
        default: return b;
        }
    }
}

void con_pushsecret(const char* line, const char* shown)
{
    con.secret_line = line ? line : "";
    con.secret_shown = shown ? shown : "";
    con_pushkey(255);
    con_pushstr(con.secret_line.c_str());
    con_pushkey(13);
}

// ---- The prompt and one raw line ---------------------------------------------------------

void con_prompt()
{
    if (out_class < out_quiet)
        return;
    out_classkeep keep(OUT_COMMAND);
    if (settings.beep)
        con_beep();
    if (qtx_current) {
        qtx_clearlinecount(qtx_current);
        qtx_comstyle(qtx_current);
    }
    out_text(". ");
    if (qtx_current)
        qtx_flush(qtx_current);
}

int con_getline(std::size_t capacity, bool from_file)
{
    interp_state_t& st = interp_state;
    varw_repaint();  // the Variables window follows the dataset
    con_prompt();
    con.pushed = false;
    if (from_file) {
        const int n = prog_readline(st.line, capacity, st.cur_stream, st.delimit, &st.eof);
        // Lines of do-files are commands read like typed ones: the command
        // log records them too (the end of the file is no line).
        if (!st.eof)
            log_cmdlogwrite(st.line);
        return n;
    }

    line_begin(st.line, capacity);
    // A line submitted from the Command window since the last prompt: the
    // window is placed again (it is there, and recall starts afresh).
    if (cmdw_takesubmitted())
        cmdw_place(1);
    std::string expansion;
    std::size_t exppos = 0;
    // Keys already queued were typed ahead, before the prompt: the terminal
    // showed them elsewhere, so their echo is shown as usual.
    const bool editing = term_editor_usable();
    bool typed_after_prompt = !editing && !con_keypending();
    // At a terminal the wait for a key is the line editor's: the line is
    // typed and shown there, and arrives in the queue when Enter ends it.
    auto next_key = [&]() -> int {
        while (editing && !con_keypending() && !con.pushed) {
            const std::string partial(con.line, con.len);
            line_begin(st.line, capacity);
            const term_result r = term_editline(partial);
            if (r == term_result::submitted) {
                typed_after_prompt = true;
            } else if (r == term_result::keys) {
                typed_after_prompt = false;
            } else if (r == term_result::brk) {
                // Ctrl-C while typing: the line is dropped and a new prompt shown.
                {
                    out_onscreenguard shown;
                    out_nl();
                }
                {
                    out_classkeep keep;
                    out_qtxin(OUT_ERROR, "{hline 2}Break{hline 2}\n");
                }
                con_prompt();
                expansion.clear();
                exppos = 0;
            } else {
                break;  // the input ended, or no editor: the plain wait
            }
        }
        return con_readkey();
    };
    int b = next_key();
    if (b == 255) {
        con.pushed = true;
        b = con_readkey();
    }
    // A line longer than the buffer (from a pipe, where nothing limits what
    // arrives) is refused as a do-file refuses one: never cut and run.
    bool too_long = false;
    for (;;) {
        if (b == 10 && too_long) {
            {
                out_classkeep keep(OUT_COMMAND);
                std::string shown = con.line;
                settings_maskpassword(shown);
                out_text(shown);
                out_nl();
                out_textin(OUT_ERROR, "input too long\n");
            }
            line_begin(st.line, capacity);
            return 0;
        }
        if (b == 10) {
            if (con.len > 0 && !con.pushed)
                revw_histadd(con.line);
            if (con.pushed && !con.secret_line.empty() && con.secret_line == con.line) {
                // A line with a secret is echoed and recorded as shown.
                const std::string shown = con.secret_shown;
                con.secret_line.clear();
                con.secret_shown.clear();
                {
                    out_classkeep keep(OUT_COMMAND);
                    out_text(shown);
                    out_nl();
                }
                log_cmdlogwrite(shown.c_str());
                return static_cast<int>(con.len);
            }
            if (con.pushed) {
                // A menu item's command is not echoed, but its output
                // begins on a line of its own, after the prompt's.
                out_classkeep keep;
                out_nlin(OUT_COMMAND);
            } else {
                out_classkeep keep(OUT_COMMAND);
                // A terminal has shown the line typed after the prompt, and its
                // newline, already: the echo is for the logs.
                std::optional<out_onscreenguard> typed;
                if (typed_after_prompt)
                    typed.emplace();
                std::string shown = con.line;
                settings_maskpassword(shown);
                out_text(shown);
                out_nl();
            }
            std::string recorded = con.line;
            settings_maskpassword(recorded);
            log_cmdlogwrite(recorded.c_str());
            return static_cast<int>(con.len);
        }
        if (b >= 351 && b <= 360) {
            expansion = fkeytext(b);
            exppos = 0;
        } else if (b >= 1 && b <= 254) {
            if (con.len >= con.cap)
                too_long = true;
            line_add(b, con.pushed);
        }
        if (exppos < expansion.size())
            b = static_cast<unsigned char>(expansion[exppos++]);
        else
            b = next_key();
    }
}

int con_hashline(const char* text, bool from_file, bool keep_unrecognised)
{
    out_classkeep keepclass(OUT_TEXT2);
    tok_stateguard keep;
    std::string copy(text);
    tok_begin(copy.c_str());
    std::string word = tok_next(tok_delims_std);
    int result = 0;
    if (from_file && prs_isabbrev(word.c_str(), "delimit", 1)) {
        out_prompt("delimiter now ");
        const char* w = tok_next(tok_delims_std);
        if (std::strcmp(w, "cr") == 0) {
            interp_state.delimit = 0;
            out_text("cr\n");
        } else {
            interp_state.delimit = 1;
            out_text(";\n");
        }
    } else if (!word.empty() && prs_isabbrev(word.c_str(), "review", 1)) {
        int n = 5, m = 5;
        int v = 0;
        const char* w = tok_next(tok_delims_std);
        if (*w && lex_atoi(w, &v) == 0) {
            n = v < 0 ? 5 : (v > 100 ? 100 : v);
            m = n;
            w = tok_next(tok_delims_std);
            if (*w && lex_atoi(w, &v) == 0 && v > 0 && v <= n)
                m = v;
        }
        // Each entry is fetched into the command-line buffer, whose line
        // ("#review") has been read already.
        bool started = false;
        for (int i = n - 1; i >= n - m; --i) {
            revw_histrecall(i);
            const char* entry = interp_state.line ? interp_state.line : "";
            if (!started && !entry[0])
                continue;
            started = true;
            std::snprintf(out_buf, sizeof out_buf, "%d ", i + 1);
            out_fmtbuf();
            out_text(entry);
            out_nl();
        }
        if (interp_state.line)
            interp_state.line[0] = '\0';
    } else if (keep_unrecognised) {
        result = 1;
    } else {
        out_classkeep error(OUT_ERROR);
        out_prompt("Unknown #command\n");
    }
    return result;
}

int con_readline(std::size_t capacity, bool allow_file, bool keep_unrecognised)
{
    interp_state_t& st = interp_state;
    if ((con.readcount++ & 1) == 0)
        con_pollmessages();
    const bool from_file = allow_file && st.cur_stream != nullptr;
    int n = 0;
    {
        out_classkeep keep(from_file ? OUT_TEXT2 : OUT_COMMAND);
        // The toolbar's Log button is usable while the keyboard is waited for.
        if (!from_file)
            win_tbidle();
        n = con_getline(capacity, from_file);
        if (!from_file)
            win_tbbusy();
        for (;;) {
            const char* p = st.line;
            while (*p == ' ')
                ++p;
            if (*p != '#' || n <= 0)
                break;
            if (con_hashline(p + 1, from_file, keep_unrecognised) != 0)
                break;
            if (from_file && st.eof) {
                n = 0;  // the "#" line was the last: nothing to run
                break;
            }
            n = con_getline(capacity, from_file);
        }
    }
    if (n <= 0) {
        st.line[0] = '\0';
        n = 0;
    } else {
        while (n > 0 && st.line[n - 1] == ' ')
            st.line[--n] = '\0';
    }
    if (st.batch)
        out_flush();
    return n;
}

// ---- Batch mode ------------------------------------------------------------------------------

int con_batchlogname(char* name, std::size_t namesize, char* job, std::size_t jobsize, const char* command, bool markup)
{
    lex_copyn(name, markup ? "zanto.qtx" : "zanto.log", namesize);
    if (jobsize)
        job[0] = '\0';
    const char* p = command;
    while (*p == ' ')
        ++p;
    if (!*p)
        return 1;
    lex_copyn(job, p, jobsize);
    const char* w = p;
    while (*p && *p != ' ')
        ++p;
    const std::string first(w, p);
    if (first.size() > 6 || (first != "do" && first != "run"))
        return 0;
    while (*p == ' ')
        ++p;
    if (!*p)
        return 0;
    // The file name ends at its closing quote: `"..."' around a name that
    // holds a quote, "..." around one that holds a blank.
    const bool compound = p[0] == '`' && p[1] == '"';
    if (compound)
        p += 2;
    else if (*p == '"')
        ++p;
    std::string file;
    while (*p && (compound ? !(p[0] == '"' && p[1] == '\'') : *p != '"'))
        file += *p++;
    if (file.size() > 498)
        return 0;
    if (!file.empty() && file.back() == ' ')
        file.pop_back();
    lex_copyn(job, file.c_str(), jobsize);
    std::string base = file;
    const std::size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    if (!base.empty() && base[0] != '.') {
        const std::size_t dot = base.find('.');
        if (dot != std::string::npos)
            base.resize(dot);
    }
    base += markup ? ".qtx" : ".log";
    lex_copyn(name, base.c_str(), namesize);
    return 0;
}

int con_batchlog(const char* command, bool markup)
{
    char name[500], job[500];
    if (con_batchlogname(name, sizeof name, job, sizeof job, command, markup) != 0) {
        con_startupmsg("/b specified with no command\n");
        con_startupmsg(nullptr);
        return 1;
    }
    con.batch_job = job;
    std::string path = name;
    if (path.empty() || path[0] != '/') {
        std::string cwd;
        if (plat_getcwd(cwd))
            path = cwd + "/" + path;
    }
    con.batch_logname = path;
    // Replaced as every writer replaces a file: another user's link, FIFO or
    // device in a shared folder is refused, and their file there is erased
    // and made anew as the user's (never written into, never given their mode).
    const int fd = fio_open(path.c_str(), FIO_WRITE | FIO_REPLACE | FIO_QUIET);
    if (fd < 0) {
        char msg[600];
        std::snprintf(msg, sizeof msg, "unable to open `%s'\n", path.c_str());
        con_startupmsg(msg);
        con_startupmsg(nullptr);
        return 1;
    }
    // No command may replace the batch log while the job writes it.
    fio_hold(fd);
    if (!out_init())
        return 1;
    const bool refused = markup ? qtx_markuplog(qtx_results, fd, 1) : qtx_textlog(qtx_results, fd, 1);
    return refused ? 1 : 0;
}

std::string con_batchjob() { return con.batch_job; }

std::string con_batchlogfile() { return con.batch_logname; }

void con_startupmsg(const char* text)
{
    if (text) {
        for (auto& slot : con.startup) {
            if (!slot[0]) {
                lex_copyn(slot, text, sizeof slot);
                return;
            }
        }
        con_startupmsg(nullptr);
        lex_copyn(con.startup[0], text, sizeof con.startup[0]);
        for (int i = 1; i < 4; ++i)
            con.startup[i][0] = '\0';
        return;
    }
    // The console's message box: the queued lines on the standard error stream.
    std::string box = "Zanto:\n";
    for (const auto& slot : con.startup) {
        if (!slot[0])
            continue;
        std::string s(slot);
        const std::size_t cut = s.find_first_of("\r\n");
        if (cut != std::string::npos)
            s.resize(cut);
        box += "  " + s + "\n";
    }
    plat_stderr_write(box.c_str(), box.size());
}

bool con_physmem(std::uint64_t* total, std::uint64_t* avail) { return plat_physmem(total, avail); }
