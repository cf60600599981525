// The commands `use` and `save`.
#include <cstring>
#include <string>

#include "zanto/data/dataset.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/datafiles/dtafile.h"
#include "zanto/lang/macros.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

// Turns the command lines of use and save into calls of dta_loadx and dta_save. Each command first
// rewrites its line so that the standard parser sees a using clause, then reads the options and
// leaves the file name in the shared fname_buf with its default extension. For use, an if or in
// clause and a variable list cannot be resolved yet, so they travel as callbacks that parse the
// saved text again during the load. Parser results are shared state that every parse overwrites,
// so they are copied out before the next one.
constexpr prs_spec use_syntax{.varlist = prs_notallowed,
                              .if_clause = prs_if_syntaxonly,
                              .in_range = prs_in_unbounded,
                              .using_file = prs_required,
                              .options = prs_allowed};
// Leaves the if and in rules at the defaults of prs_spec, unlike the first pass, which checks an
// if for its syntax only.
constexpr prs_spec use_reparse_syntax{.varlist = prs_notallowed, .using_file = prs_required, .options = prs_allowed};
constexpr prs_spec use_varlist_syntax{.varlist = prs_required, .if_clause = prs_notallowed, .in_range = prs_notallowed};

namespace {

bool is_word(const std::string& w, const char* s) { return w == s; }

// Splits the arguments of `use` at the first word `using`, `if` or `in` or at
// a comma: the varlist before it and the clauses from it on.
void split_clauses(const std::string& line, std::string& pre, std::string& post)
{
    // The line a b if x>1 using f gives a b as the varlist and the text from if onward as the
    // clauses. If no such word is found, everything goes to pre and post is empty.
    std::size_t p = 0;
    const std::size_t n = line.size();
    while (p < n) {
        while (p < n && line[p] == ' ')
            ++p;
        if (p >= n)
            break;
        if (line[p] == ',')
            break;
        std::size_t e = p;
        while (e < n && line[e] != ' ' && line[e] != ',')
            ++e;
        const std::string w = line.substr(p, e - p);
        if (is_word(w, "using") || is_word(w, "if") || is_word(w, "in"))
            break;
        p = e;
    }
    pre = line.substr(0, p);
    post = line.substr(p);
}

// Counts a word only between blanks or the line's edges, so myusing is no match for using and the
// search goes on after it.
bool has_word(const std::string& line, const char* word)
{
    std::size_t p = 0;
    const std::size_t n = line.size(), wl = std::strlen(word);
    while ((p = line.find(word, p)) != std::string::npos) {
        const bool left = p == 0 || line[p - 1] == ' ';
        const bool right = p + wl >= n || line[p + wl] == ' ';
        if (left && right)
            return true;
        p += wl;
    }
    return false;
}

std::string first_word(const std::string& line)
{
    std::size_t p = line.find_first_not_of(' ');
    if (p == std::string::npos)
        return "";
    std::size_t e = line.find_first_of(" ,", p);
    return line.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

}  // namespace

int cmd_use(int)
{
    tok_stateguard guard;
    const std::string line = tok_rest() ? tok_rest() : "";
    const std::string w = first_word(line);
    std::string pre, post;
    // Three forms are accepted: a varlist before using, a line that starts with a clause, and a
    // bare file name. The last, as in use mydata, gets the missing using put in front of it.
    const bool clause_first = w == "using" || w == "if" || w == "in";
    if (!clause_first && has_word(line, "using")) {
        split_clauses(line, pre, post);
    } else if (clause_first) {
        post = line;
    } else {
        post = "using " + line;
    }

    // Options and the file name; `if` and `in` are only checked for syntax
    // here (the variables they name are the file's).
    prs_spec_reset();
    tok_begin(post.c_str());
    if (int rc = prs_standard(use_syntax))
        return rc;
    const bool clear = prs_opt_find(false, 5, "clear") || prs_opt_find(false, 7, "replace");
    const bool labels = prs_opt_onoff("label", 1, 1) != 0;
    if (int rc = prs_opt_check())
        return rc;
    const bool selection = prs_cmd.if_given || prs_cmd.in_given;
    std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);
    if (int rc = fname_defext("dta"))
        return rc;
    // Unsaved changes stop the command here, before the load has begun. That is why the load
    // itself can be told to clear below.
    if (!clear && ds_obsarea.changed)
        return err_msg(4);

    dta_loadopts o;
    o.clear = true;
    o.labels = labels;
    if (selection) {
        // The text is captured by value, so each callback owns the characters the tokenizer is
        // started on.
        o.reparse = [post] {
            prs_spec_reset();
            tok_begin(post.c_str());
            return prs_standard(use_reparse_syntax);
        };
    }
    if (!pre.empty()) {
        // Parsed later because the names in the list belong to the file, not to the dataset now in
        // memory.
        o.selectvars = [pre] {
            prs_spec_reset();
            tok_begin(pre.c_str());
            return prs_standard(use_varlist_syntax);
        };
    }
    return dta_loadx(o);
}

int cmd_save(int)
{
    tok_stateguard guard;
    const std::string line = tok_rest() ? tok_rest() : "";
    const std::size_t p = line.find_first_not_of(' ');
    std::string parsed;
    bool from_sfn = false;
    // A line that starts with a comma names no file, as in save, replace. The name then comes from
    // the macro S_FN if it has 1 to 498 characters; otherwise the parser meets a using without a
    // file and reports it.
    if (p != std::string::npos && line[p] == ',') {
        const char* fn = mac_find("S_FN");
        const std::size_t len = fn ? std::strlen(fn) : 0;
        if (len >= 1 && len <= 498) {
            from_sfn = true;
            std::snprintf(fname_buf, sizeof fname_buf, "%s", fn);
            parsed = line;
        } else {
            parsed = "using " + line;
        }
    } else {
        parsed = "using " + line;
    }
    prs_spec_reset();
    tok_begin(parsed.c_str());
    // With the name taken from the macro a using clause is forbidden; in the other case it is
    // required.
    if (int rc = prs_standard({.varlist = prs_notallowed,
                               .if_clause = prs_notallowed,
                               .in_range = prs_notallowed,
                               .using_file = from_sfn ? prs_notallowed : prs_required,
                               .options = prs_allowed}))
        return rc;
    const bool replace = prs_opt_find(false, 7, "replace") != 0;
    const bool labels = prs_opt_onoff("label", 1, 1) != 0;
    // Orphans depend on labels: with nolabel the option is accepted but has no effect.
    const bool orphans = prs_opt_find(false, 1, "orphans") != 0 && labels;
    const bool oldformat = prs_opt_find(false, 9, "oldformat") != 0;
    const bool plenar = prs_opt_find(false, 6, "plenar") != 0;
    const bool all = prs_opt_find(false, 3, "all") != 0;
    const bool emptyok = prs_opt_find(false, 5, "emptyok") != 0;
    if (int rc = prs_opt_check())
        return rc;
    // Skipped for a name from the macro, which is already in fname_buf and would be overwritten
    // here.
    if (!from_sfn)
        std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);
    if (int rc = fname_defext("dta"))
        return rc;

    // A dataset without variables needs emptyok, while one with variables but no observations is
    // saved with just a note.
    if (ds_nvar() == 0 && !emptyok)
        return err_msg(111);
    if (plenar) {
        out_textin(OUT_TEXT, "(option plenar irrelevant with Plenar Zanto)");
        out_nl();
    }
    if (ds_nobs() == 0) {
        out_textin(OUT_TEXT, "(note: dataset contains 0 observations)");
        out_nl();
    }
    const int rc = dta_save(replace, labels, orphans, oldformat, all);
    // An old-format save empties the dataset once the file is written; a
    // refused or failed one keeps the data.
    if (oldformat && rc == 0)
        ds_clear(true);
    return rc;
}
