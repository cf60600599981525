// `which` (is a command built in, and where do its ado-files lie along the ado
// path, with their version lines) and `unabcmd` (the full name of an
// abbreviated command in r(cmd)).
#include <cstdio>
#include <cstring>
#include <string>

#include "interp_cmd_private.h"
#include "zanto/platform/break.h"
#include "zanto/interp/interp.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"

namespace {

// Tells where a command name leads: to a built-in, or to files along the ado path. cmd_which
// parses its argument and lets the extension choose the route. No extension or .ado goes to
// which_command, which asks the built-in table before walking the path, and other accepted types
// go to which_file, which only walks the path. Both walks ask prog_adopath_find for match 1, 2 and
// so on until it finds none. cmd_unabcmd makes the same two lookups but prints no listing and
// leaves the name in r(cmd).
int text_line(const std::string& t) { return out_textin(OUT_TEXT, t); }

// The full path of a file found along the ado path.
void show_path(char* path)
{
    path_absolute_found(path);
    text_line(std::string(path) + "\n");
}

int error_line(const std::string& t, int code)
{
    out_err(t);
    return code;
}

// The ado-files of a command along the ado path, each with its "*!" lines.
int which_command(const std::string& name, bool all)
{
    bool found = false;
    if (const char* full = cmdtab_unab(name.c_str())) {
        if (all)
            out_nl();
        text_line(std::string("built-in command:  ") + full + "\n");
        if (!all)
            return 0;
        found = true;
    }
    // A word that fails the name check is not looked for on the path, so unless it matched a
    // built-in it ends as not found.
    if (lex_chkname(name.c_str(), false) == 0) {
        char path[PATH_BUFSIZE];
        int rc = 0;
        for (int n = 1; rc == 0 && prog_adopath_find(name.c_str(), "ado", n, path, sizeof path); ++n) {
            // Without all the first pass returns, so n > 1 happens only with all; the second test
            // sets the first file apart from a built-in already listed.
            if (n > 1 || (all && found))
                out_nl();
            show_path(path);
            found = true;
            rc = type_textfile(path, false, false);
            if (!all)
                return rc;
        }
        if (rc)
            return rc;
    }
    if (!found)
        return error_line("command " + name + " not found as either built-in or ado-file\n", RC_NOTFOUND);
    return 0;
}

// A file of an installable type along the ado path.
int which_file(const std::string& name, const char* ext, bool all)
{
    // ext keeps its dot and must be the tail of name: "foo.plugin" gives the stem "foo" and, from
    // ext + 1, "plugin".
    const std::string stem = name.substr(0, name.size() - std::strlen(ext));
    char path[PATH_BUFSIZE];
    bool found = false;
    for (int n = 1; prog_adopath_find(stem.c_str(), ext + 1, n, path, sizeof path); ++n) {
        if (all)
            out_nl();
        show_path(path);
        found = true;
        if (break_rc)
            return break_rc;
        int rc = 0;
        // A file that is neither text nor .plugin shows just its path, and rc stays 0.
        if (path_istextfile(path))
            rc = type_textfile(path, false, false);
        else if (std::strcmp(ext, ".plugin") == 0)
            rc = type_pluginversion(path);
        if (rc || !all)
            return rc;
    }
    if (!found)
        return error_line("file " + name + " not found along adopath\n", RC_NOTFOUND);
    return 0;
}

}  // namespace

void path_absolute_found(char* path)
{
    // memmove because the ranges overlap; the + 1 carries the terminating zero along, so "./a.ado"
    // becomes "a.ado".
    if (path[0] == '.' && path[1] == '/')
        std::memmove(path, path + 2, std::strlen(path + 2) + 1);
    fname_absolute(path);
}

int cmd_which(int)
{
    // Pushed before the parse, so that the bare argument is read as a using file and arrives in
    // using_name.
    tok_push("using");
    if (const int rc = prs_standard_plain(prs_required, prs_optional))
        return rc;
    const bool all = prs_opt_onoff("all", 1, 0) != 0;
    if (const int rc = prs_opt_check())
        return rc;
    out_classguard guard;
    std::string name = prs_cmd.using_name;
    char ext[13];
    path_ext(ext, name.c_str(), sizeof ext);
    if (!ext[0])
        return which_command(name, all);
    if (std::strcmp(ext, ".ado") == 0) {
        name.resize(name.size() - 4);
        return which_command(name, all);
    }
    if (path_isadofile(name.c_str()))
        return which_file(name, ext, all);
    return error_line("file " + name + " not Zanto filetype\n", 610);
}

int cmd_unabcmd(int)
{
    // Cleared before any check, so a failing call leaves no earlier r(cmd) behind.
    res_r_clear();
    const std::string word = tok_next(tok_delims_std);
    if (word.empty())
        return err_msg(RC_SYNTAX);
    if (word != "." && lex_chkname(word.c_str(), false) != 0)
        return error_line(word + " is an invalid command name\n", RC_SYNTAX);
    const std::string next = tok_next(tok_delims_std);
    if (!next.empty())
        return error_line("\"" + word + " " + next + "\" is an invalid command name\n", RC_SYNTAX);
    std::string full = word;
    if (word != ".") {
        char path[PATH_BUFSIZE];
        // A built-in wins and supplies its full name; for an ado-file the word stays as typed.
        if (const char* f = cmdtab_unab(word.c_str()))
            full = f;
        else if (!prog_adopath_find(word.c_str(), "ado", 1, path, sizeof path))
            return error_line("command " + word + " not found as either built-in or ado-file\n", RC_NOTFOUND);
    }
    if (const int rc = res_r_macro("cmd", full.c_str()))
        return err_msg(rc);
    return 0;
}
