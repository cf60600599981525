// The `log` and `cmdlog` commands: one log (qtx markup or plain text) kept in
// the Results context's log sets, and one command log of the lines typed at
// the keyboard.  Each is opened, paused, resumed, closed and queried; `log`
// also converts qtx files to text, TeX and HTML (log_translate.cpp).
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/core/fileio.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/output_cmd/logs.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

// The extension of a file name: from the last "." of its last component,
// unless that "." is the component's first character; else empty.
std::string name_ext(const char* name)
{
    const char* base = path_base(name);
    const char* dot = std::strrchr(base, '.');
    if (!dot || dot == base)
        return {};
    return dot;
}

bool ext_is(const std::string& ext, const char* want)
{
    if (ext.size() != std::strlen(want))
        return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = ext[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != want[i])
            return false;
    }
    return true;
}

const char* log_typename() { return log_state.log_text ? "text" : "qtx"; }

// The standard parse of "using filename [, options]" with nothing else allowed.
int parse_using() { return prs_standard_plain(prs_required, prs_optional); }

// Nothing may follow `on`, `off` or `close`.
int expect_end()
{
    const char* t = tok_next(tok_delims_std);
    if (t[0] == '\0')
        return 0;
    out_classguard keep;
    out_class = OUT_ERROR;
    out_text(t);
    out_text(" invalid");
    out_nl();
    return 198;
}

int word_invalid(const char* w)
{
    out_classguard keep;
    out_class = OUT_ERROR;
    out_text(w);
    out_text(" invalid");
    out_nl();
    return 198;
}

// r(filename), r(status), r(type).
int save_results(const char* name, bool on, const char* type)
{
    if (int rc = res_r_macro("filename", name))
        return rc;
    if (int rc = res_r_macro("status", on ? "on" : "off"))
        return rc;
    return res_r_macro("type", type);
}

int save_log_results() { return save_results(log_state.log_name, log_state.log_on, log_typename()); }

int save_cmdlog_results() { return save_results(log_state.cmdlog_name, log_state.cmdlog_on, "text"); }

// "14 Dec 2026, 06:10:28"
std::string now_text()
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    plat_tm tm{};
    plat_localtime(tm);
    const int m = tm.month >= 1 && tm.month <= 12 ? tm.month - 1 : 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%2d %s %04d, %02d:%02d:%02d", tm.day, months[m], tm.year, tm.hour, tm.minute,
                  tm.second);
    return buf;
}

// The block that opens, pauses, resumes or closes a log.
void status_block(const char* label)
{
    if (out_quiet >= 3)
        return;
    out_classguard keep;
    const bool starting = std::strcmp(label, "opened") == 0 || std::strcmp(label, "resumed") == 0;
    out_class = OUT_TEXT;
    if (starting) {
        out_applyclass();
        out_qtx("{.-}\n");
    }
    out_text("       log:  ");
    out_class = OUT_RESULT;
    out_text(log_state.log_name);
    out_nl();
    out_class = OUT_TEXT;
    out_text("  log type:  ");
    out_class = OUT_RESULT;
    out_text(log_typename());
    out_nl();
    out_class = OUT_TEXT;
    out_applyclass();
    const int len = static_cast<int>(std::strlen(label));
    out_spaces(7 - len);
    out_text(label);
    out_text(" on:  ");
    out_class = OUT_RESULT;
    out_text(now_text());
    out_nl();
    if (!starting) {
        out_class = OUT_TEXT;
        out_qtx("{txt}{.-}\n");
    }
}

void set_log_status(bool on)
{
    log_state.status_log = std::string(on ? "log on (" : "log off (") + log_typename() + ")";
}

// Attaches the log to the Results context: false when the set refuses it.
bool attach_log()
{
    qtx_flush(qtx_results);
    const int fd = log_state.log_fd;
    return log_state.log_text ? qtx_textlog(qtx_results, fd, 1) : qtx_markuplog(qtx_results, fd, 1);
}

void detach_log()
{
    qtx_flush(qtx_results);
    const int fd = log_state.log_fd;
    if (log_state.log_text)
        qtx_textlog(qtx_results, fd, 2);
    else
        qtx_markuplog(qtx_results, fd, 2);
}

void clear_log()
{
    fio_release(log_state.log_hold);
    log_state.log_hold = 0;
    log_state.log_fd = -1;
    log_state.log_name[0] = '\0';
    log_state.log_text = false;
    log_state.log_on = false;
    log_state.status_log.clear();
}

void clear_cmdlog()
{
    fio_release(log_state.cmdlog_hold);
    log_state.cmdlog_hold = 0;
    log_state.cmdlog_fd = -1;
    log_state.cmdlog_name[0] = '\0';
    log_state.cmdlog_on = false;
    log_state.cmdlog_writable = false;
    log_state.status_cmdlog.clear();
}

bool log_open() { return log_state.log_fd >= 0; }
bool cmdlog_open() { return log_state.cmdlog_fd >= 0; }

// The file open flags of a mode: replace, append or new.
int open_flags(bool replace, bool append)
{
    int flags = FIO_WRITE | FIO_TEXT;
    if (replace)
        flags |= FIO_REPLACE;
    else if (append)
        flags = FIO_APPEND | FIO_TEXT;
    return flags;
}

// "(cmdlog <name> <word>)"
void cmdlog_note(const char* word)
{
    out_classguard keep;
    out_class = OUT_TEXT;
    out_text("(cmdlog ");
    out_text(log_state.cmdlog_name);
    out_text(" ");
    out_text(word);
    out_text(")");
    out_nl();
}

void note_txt(const char* text)
{
    out_classguard keep;
    out_class = OUT_TEXT;
    out_qtx(text);
}

// The `using` name into name (PATH_BUFSIZE bytes) with the default extension
// when it has none: 0, or 198 when that would make it longer than a file
// name may be (it is refused, never opened under a shorter name).
int name_with_ext(char* name, const char* ext)
{
    std::string n = prs_cmd.using_name;
    if (name_ext(n.c_str()).empty())
        n += ext;
    if (n.size() > PATH_BUFSIZE - 1)
        return err_msg(7197);
    lex_copyn(name, n.c_str(), PATH_BUFSIZE);
    return 0;
}

// ---- cmdlog ------------------------------------------------------------------------

// cmdlog using filename [, append replace]: the file name and options are parsed.
int cmdlog_using()
{
    const bool replace = prs_opt_find(false, 7, "replace") != 0;
    const bool append = prs_opt_find(false, 6, "append") != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (cmdlog_open())
        return err_msg(604);
    char name[PATH_BUFSIZE];
    if (int rc = name_with_ext(name, ".txt"))
        return rc;
    fname_absolute(name);
    const int fd = fio_open(name, open_flags(replace, append));
    if (fd < 0)
        return -fd;
    log_state.cmdlog_fd = fd;
    log_state.cmdlog_hold = fio_hold(fd);
    lex_copyn(log_state.cmdlog_name, name, sizeof log_state.cmdlog_name);
    log_state.cmdlog_on = true;
    log_state.cmdlog_writable = true;
    log_state.status_cmdlog = "cmdlog on";
    cmdlog_note("opened");
    return save_cmdlog_results();
}

int cmdlog_onoff(int op)  // 0 off, 1 on, 2 close
{
    if (!cmdlog_open())
        return err_msg(607);
    if (op == 2) {
        cmdlog_note("closed");
        fio_close(log_state.cmdlog_fd);
        clear_cmdlog();
        return 0;
    }
    const bool on = op == 1;
    if (log_state.cmdlog_on == on) {
        note_txt(on ? "{txt}(cmdlog already on)\n" : "{txt}(cmdlog already off)\n");
    } else {
        log_state.cmdlog_on = on;
        log_state.status_cmdlog = on ? "cmdlog on" : "cmdlog off";
        cmdlog_note(on ? "resumed" : "paused");
    }
    return save_cmdlog_results();
}

// What `log` and `cmdlog` without arguments show: "(closed)", or the
// file's name after label and whether it is on, then the log type when one
// is given.  False when the log is closed (nothing is saved then).
bool show_status(bool open, const char* label, const char* name, bool on, const char* type)
{
    if (!open) {
        out_classguard keep;
        out_class = OUT_TEXT;
        out_text("(closed)");
        out_nl();
        return false;
    }
    if (out_quiet >= 3)
        return true;
    out_classguard keep;
    out_class = OUT_TEXT;
    out_text(label);
    out_class = OUT_RESULT;
    out_text(name);
    out_class = OUT_TEXT;
    out_text(", ");
    out_class = OUT_RESULT;
    out_text(on ? "on" : "off");
    out_nl();
    if (type) {
        out_class = OUT_TEXT;
        out_text("  log type:  ");
        out_class = OUT_RESULT;
        out_text(type);
        out_nl();
    }
    return true;
}

int cmdlog_status()
{
    if (!show_status(cmdlog_open(), "    cmdlog:  ", log_state.cmdlog_name, log_state.cmdlog_on, nullptr))
        return 0;
    return save_cmdlog_results();
}

// ---- log -----------------------------------------------------------------------------

int log_using()
{
    if (int rc = parse_using())
        return rc;
    const bool replace = prs_opt_find(false, 7, "replace") != 0;
    const bool append = prs_opt_find(false, 6, "append") != 0;
    const int text = prs_opt_onoff("text", 1, -1);
    const int qtx = prs_opt_onoff("qtx", 1, -1);
    const bool noproc = prs_opt_onoff("proc", 1, 1) == 0;
    if (noproc && interp_state.version < 700)
        return cmdlog_using();  // old programs asked for a command log this way
    if (int rc = prs_opt_check())
        return rc;

    // The type: an explicit option settles it; else the extension (after the
    // default one is added) or the logtype setting.
    int type = -1;  // 1 text, 0 qtx
    if (text >= 0)
        type = text ? 1 : 0;
    else if (qtx >= 0)
        type = qtx ? 0 : 1;
    const bool deftext = type >= 0 ? type == 1 : settings.logtype == 1;
    char name[PATH_BUFSIZE];
    if (int rc = name_with_ext(name, deftext ? ".log" : ".qtx"))
        return rc;
    if (type < 0) {
        const std::string ext = name_ext(name);
        if (ext_is(ext, ".log"))
            type = 1;
        else if (ext_is(ext, ".qtx"))
            type = 0;
        else
            type = deftext ? 1 : 0;
    }

    if (log_open())
        return err_msg(604);
    fname_absolute(name);
    const int fd = fio_open(name, open_flags(replace, append));
    if (fd < 0)
        return -fd;
    if (!out_init()) {
        fio_close(fd);
        return err_msg(603);
    }
    log_state.log_fd = fd;
    log_state.log_hold = fio_hold(fd);
    lex_copyn(log_state.log_name, name, sizeof log_state.log_name);
    log_state.log_text = type == 1;
    log_state.log_on = true;
    qtx_logfailed();
    if (attach_log()) {
        fio_close(fd);
        clear_log();
        out_classguard keep;
        out_class = OUT_ERROR;
        out_text("qtx refused log request -- log not opened\n");
        return 603;
    }
    set_log_status(true);
    status_block("opened");
    // A log that cannot take even its opening block (a full disk or device)
    // is not left open as if it worked.
    qtx_flush(qtx_results);
    if (qtx_logfailed()) {
        detach_log();
        fio_close(fd);
        clear_log();
        out_state.logfail_pending = 0;  // reported here, with its return code
        return err_file(699, nullptr);
    }
    return save_log_results();
}

int log_onoff(int op)  // 0 off, 1 on, 2 close
{
    if (!log_open()) {
        if (interp_state.version < 700 && cmdlog_open())
            return cmdlog_onoff(op);
        return err_msg(606);
    }
    if (!out_init())
        return err_msg(603);
    if (op == 2) {
        status_block("closed");
        if (log_state.log_on)
            detach_log();
        fio_close(log_state.log_fd);
        clear_log();
        return 0;
    }
    if (op == 0) {
        if (!log_state.log_on) {
            note_txt("{txt}(log already off)\n");
            return save_log_results();
        }
        status_block("paused");
        detach_log();
        log_state.log_on = false;
        set_log_status(false);
        return save_log_results();
    }
    if (log_state.log_on) {
        note_txt("{txt}(log already on)\n");
        return save_log_results();
    }
    if (attach_log()) {
        out_classguard keep;
        out_class = OUT_ERROR;
        out_text("qtx refused log request -- log not opened\n");
        return 603;
    }
    log_state.log_on = true;
    set_log_status(true);
    status_block("resumed");
    return save_log_results();
}

int log_status()
{
    if (!show_status(log_open(), "       log:  ", log_state.log_name, log_state.log_on, log_typename()))
        return 0;
    return save_log_results();
}

// log translate|texman|html|webhtml input [output] [, options]
int log_convert(int kind)
{
    char input[PATH_BUFSIZE];
    char output[PATH_BUFSIZE] = {};
    if (tok_filespec(input) != 0)
        return err_msg(7197);
    const char* rest = tok_peek_nonblank();
    const bool more = rest[0] != '\0' && rest[0] != ',';
    if (more && tok_filespec(output) != 0)
        return err_msg(7197);

    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    unsigned flags = 0;
    if (prs_opt_find(false, 7, "replace"))
        flags |= LOG_TR_REPLACE;
    const int ll = prs_opt_int("ll", 2, 79);
    if (prs_opt_find(false, 4, "book"))
        flags |= LOG_TR_BOOK;
    if (kind != LOG_TR_TEXT) {
        if (prs_opt_find(false, 4, "yebf"))
            flags |= LOG_TR_YEBF;
        if (prs_opt_find(false, 4, "whbf"))
            flags |= LOG_TR_WHBF;
    }
    if (kind == LOG_TR_TEX && prs_opt_find(false, 4, "links"))
        flags |= LOG_TR_LINKS;
    if (int rc = prs_opt_check())
        return rc;
    if (int rc = prs_check_irange("ll", ll, 40, 255))
        return rc;
    return log_translate(kind, input, more ? output : nullptr, flags, ll);
}

}  // namespace

int cmd_log(int cmdlog)
{
    res_r_clear();
    const char* w = tok_next(tok_delims_std);
    if (w[0] == '\0')
        return cmdlog ? cmdlog_status() : log_status();
    const std::string word = w;
    if (word == "using") {
        tok_unget();
        if (cmdlog) {
            if (int rc = parse_using())
                return rc;
            return cmdlog_using();
        }
        return log_using();
    }
    int op = -1;
    if (prs_isabbrev(word.c_str(), "off", 2))
        op = 0;
    else if (prs_isabbrev(word.c_str(), "on", 2))
        op = 1;
    else if (prs_isabbrev(word.c_str(), "close", 1))
        op = 2;
    if (op >= 0) {
        if (int rc = expect_end())
            return rc;
        return cmdlog ? cmdlog_onoff(op) : log_onoff(op);
    }
    if (!cmdlog) {
        if (prs_isabbrev(word.c_str(), "translate", 2))
            return log_convert(LOG_TR_TEXT);
        if (prs_isabbrev(word.c_str(), "texman", 6))
            return log_convert(LOG_TR_TEX);
        if (prs_isabbrev(word.c_str(), "html", 4))
            return log_convert(LOG_TR_HTML);
        if (prs_isabbrev(word.c_str(), "webhtml", 7))
            return log_convert(LOG_TR_WEBHTML);
    }
    return word_invalid(word.c_str());
}

void log_cmdlogwrite(const char* line)
{
    if (!line || log_state.cmdlog_fd < 0 || !log_state.cmdlog_on || !log_state.cmdlog_writable)
        return;
    if (!out_shown())
        return;  // nothing is recorded under capture
    const char* p = line;
    while (*p == ' ')
        ++p;
    if (std::strncmp(p, "cmdlog", 6) == 0 && (p[6] == '\0' || p[6] == ' '))
        return;
    std::string rec(line);
    rec += "\r\n";
    if (fio_write(log_state.cmdlog_fd, rec.data(), rec.size()) != static_cast<long>(rec.size()))
        log_state.cmdlog_writable = false;
}

void log_closeall()
{
    if (log_open()) {
        if (log_state.log_on && qtx_results)
            detach_log();
        fio_close(log_state.log_fd);
        clear_log();
    }
    if (cmdlog_open()) {
        fio_close(log_state.cmdlog_fd);
        clear_cmdlog();
    }
}
