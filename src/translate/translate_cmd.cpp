// The translate command:
//     translate input output [, replace translator(name) options]
// The input is a file or one of the windows @Results, @Viewer and @Graph;
// the output a file or __PRINT (the printer, output kind "prn").  The
// translator is the one named in translator(), or the one whose name is the
// input's kind (passed through the extension map), "2" and the output's
// kind.  The input file is opened here whatever the translator; the run
// then writes the output with the options left on the line.
#include <cctype>
#include <cstring>
#include <string>

#include "zanto/core/fileio.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/render/psw.h"
#include "zanto/core/rc.h"
#include "zanto/textwin/textwin.h"
#include "zanto/translate/translate.h"
#include "zanto/translate/translate_runs.h"
#include "zanto/viewer_window/viewer.h"

namespace {

constexpr std::size_t EXT_WITHIN = 31;      // an extension's dot lies within the last 31 characters
constexpr std::size_t TRANSLATOR_MAX = 32;  // characters of a translator() name

// Closes the input file on every way out.
struct input_file {
    int fd = -1;
    ~input_file()
    {
        if (fd >= 0)
            fio_close(fd);
    }
};

// A file name (or window name): a missing one is a syntax error, one the
// reader refuses (too long) gets the reader's message.
int read_name(char* dst)
{
    const char* next = tok_peek_nonblank();
    if (next[0] == '\0' || next[0] == ',')
        return err_msg(RC_SYNTAX);
    if (int rc = tok_filespec(dst))
        return err_msg(rc);
    return 0;
}

// The Results window's record while its ring exists.
view_window* results_window() { return view_results.ring ? &view_results : nullptr; }

int do_not_match(const std::string& kind, const std::string& name)
{
    out_classguard keep;
    out_err("@" + kind + " and translator " + name + " do not match\n");
    return RC_SYNTAX;
}

}  // namespace

// ---- The runs -------------------------------------------------------------------------------------
// The run of each row of zanto/translate/translators.def: it writes output from the
// input file in (file translators) or from its window.  A new format's run
// may stand in the format's own file: every run is declared here.
#define TRANS_ROW(id, code, name, input, output, kind, colors, window, run) \
    int trans_row_##run(int, const char*, int, int);
#include "zanto/translate/translators.def"

int trans_row_filetxt(int code, const char* out, int in, int flags)
{
    return trans_run_filetxt(out, trans_txtrec(code), in, flags, code);
}
int trans_row_fileps(int code, const char* out, int in, int flags)
{
    return trans_run_fileps(trans_psrec(code), out, in, flags, code);
}
int trans_row_viewertxt(int code, const char* out, int, int flags)
{
    return trans_run_wintxt(trans_txtrec(code), view_topviewer(), out, flags);
}
int trans_row_resultstxt(int code, const char* out, int, int flags)
{
    return trans_run_wintxt(trans_txtrec(code), results_window(), out, flags);
}
int trans_row_viewerps(int code, const char* out, int, int flags)
{
    return trans_run_winps(trans_psrec(code), view_topviewer(), out, flags);
}
int trans_row_resultsps(int code, const char* out, int, int flags)
{
    return trans_run_winps(trans_psrec(code), results_window(), out, flags);
}
int trans_row_fileprn(int code, const char* out, int in, int flags)
{
    return trans_run_fileprn(out, in, flags, trans_prnrec(code), code);
}
int trans_row_winprn(int code, const char* out, int, int flags)
{
    return trans_run_winprn(out, flags, trans_prnrec(code), code);
}
int trans_row_gphps(int, const char* out, int in, int flags)
{
    return trans_run_gphps(out, psw_context(false), in, flags);
}
int trans_row_gpheps(int, const char* out, int in, int flags)
{
    return trans_run_gphps(out, psw_context(true), in, flags);
}
int trans_row_graphps(int, const char* out, int, int flags)
{
    return trans_run_graphps(out, flags, psw_context(false));
}
int trans_row_grapheps(int, const char* out, int, int flags)
{
    return trans_run_graphps(out, flags, psw_context(true));
}
int trans_row_gphprn(int, const char* out, int in, int flags) { return trans_run_gphprn(out, in, flags); }
int trans_row_graphprn(int, const char* out, int, int flags) { return trans_run_graphprn(out, flags); }
int trans_row_gphwmf(int, const char* out, int in, int flags) { return trans_run_gphwmf(out, in, flags); }
int trans_row_graphwmf(int, const char* out, int, int flags) { return trans_run_graphwmf(out, flags); }
int trans_row_gphemf(int, const char* out, int in, int flags) { return trans_run_gphemf(out, in, flags); }
int trans_row_graphemf(int, const char* out, int, int flags) { return trans_run_graphemf(out, flags); }
int trans_row_png(int, const char* out, int, int flags) { return trans_run_png(out, flags); }
int trans_row_tif(int, const char* out, int, int flags) { return trans_run_tif(out, flags); }

namespace {

struct run_row {
    int code;
    int (*run)(int code, const char* out, int in, int flags);
};
constexpr run_row kRuns[] = {
#define TRANS_ROW(id, code, name, input, output, kind, colors, window, run) {TRANS_##id, trans_row_##run},
#include "zanto/translate/translators.def"
};

int run(int code, const std::string& output, int in, int flags)
{
    for (const run_row& r : kRuns)
        if (r.code == code)
            return r.run(code, output.c_str(), in, flags);
    return 0;
}

}  // namespace

std::string trans_extension(const char* name)
{
    const std::string n(name ? name : "");
    const std::size_t dot = n.rfind('.');
    if (dot == std::string::npos || dot == 0 || n.size() - dot > EXT_WITHIN)
        return {};
    if (n.find_first_of("/:\\", dot) != std::string::npos)
        return {};
    std::string ext = n.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

int cmd_translate(int)
{
    trans_firstcall();

    char input[PATH_BUFSIZE];
    if (int rc = read_name(input))
        return rc;
    const bool pseudo = input[0] == '@';
    std::string inkind = pseudo ? std::string(input + 1) : trans_extension(input);

    std::string output, outkind;
    {
        tok_pos before;
        tok_getpos(before);
        if (std::strcmp(tok_next(tok_delims_std), "__PRINT") == 0) {
            outkind = "prn";
        } else {
            tok_setpos(before);
            char name[PATH_BUFSIZE];
            if (int rc = read_name(name))
                return rc;
            output = name;
            outkind = trans_extension(name);
        }
    }

    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const int flags = FIO_WRITE | (prs_opt_find(false, 7, "replace") ? FIO_REPLACE : 0);
    char tname[TRANSLATOR_MAX + 1];
    prs_opt_words("translator", 1, tname, sizeof tname, 1);
    if (const int found = prs_cmd.opts.last_found; found && !(prs_cmd.opts.mark[found - 1] & 1))
        return prs_opt_check_one(found - 1);
    const bool named = prs_cmd.opts.last_found != 0;

    std::string name;
    if (named) {
        name = tname;
        if (pseudo && name.compare(0, inkind.size(), inkind) != 0)
            return do_not_match(inkind, name);
    } else {
        if (inkind.empty() || outkind.empty()) {
            out_classguard keep;
            out_err("translator option required\n");
            return RC_SYNTAX;
        }
        trans_mapapply(inkind);
        name = inkind + "2" + outkind;
    }
    const int code = trans_lookup(name.c_str());
    // A window named as the input of a file translator (or an input "@"
    // alone) would leave the run without its input file.
    if (pseudo && code != 0 && (inkind.empty() || !trans_entryof(code)->window))
        return do_not_match(inkind, name);

    input_file in;
    if (!pseudo) {
        in.fd = fio_open(input, 0);
        if (in.fd < 0) {
            const int rc = -in.fd;
            in.fd = -1;
            return rc;
        }
    }
    if (code == 0) {
        out_classguard keep;
        out_err("translator " + name + " not found\n");
        return 111;
    }
    return run(code, output, in.fd, flags);
}
