// The tokenize and parse commands.  `tokenize` splits a text into the local
// macros 1, 2, 3, ... of the calling program; `parse` does the same with its
// parse() option, and otherwise runs the syntax engine on the description
// locals the program has set (the `syntax` command enters here too).
#include <cstring>
#include <string>
#include <vector>

#include "args_internal.h"
#include "commands.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

constexpr prs_spec read_parse_option_syntax{
    .varlist = prs_notallowed, .if_clause = prs_notallowed, .in_range = prs_notallowed, .options = prs_allowed};

prs_syn_state_t prs_syn_state;

namespace {

bool is_positional(const char* stored)
{
    if (stored[0] != '_' || stored[1] < '1' || stored[1] > '9')
        return false;
    for (const char* p = stored + 2; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// Reads a leading quoted text at p (compound quotes nest, a double-quoted
// text runs to the next double quote).  1 when p holds no quote, 0 found,
// -1 unterminated.
int leading_quoted(const char* p, std::string& inner, const char** after)
{
    p = lex_skipblanks(p);
    if (!(p[0] == '"' || (p[0] == '`' && p[1] == '"')))
        return 1;
    const char *is = nullptr, *ie = nullptr;
    if (tok_quoted_span(p, &is, &ie, after) != 0)
        return -1;
    inner.assign(is, static_cast<std::size_t>(ie - is));
    return 0;
}

// Reads the rest of the line as options; parse() gives the characters.
int read_parse_option(char* chars, std::size_t size)
{
    if (int rc = prs_standard(read_parse_option_syntax))
        return rc;
    prs_opt_words("parse", 1, chars, size, 1000);
    return prs_opt_check();
}

}  // namespace

void prs_drop_positional()
{
    std::vector<std::string> names;
    char name[40];
    const char* p = nullptr;
    while ((p = mac_next(p, name)) != nullptr)
        if (is_positional(name))
            names.emplace_back(name);
    for (const std::string& n : names)
        mac_drop(n.c_str());
}

int prs_tokenize_text(const char* parsechars)
{
    prs_drop_positional();
    mac_scratch_mark mark;  // gives the buffer back on every path
    char* buf = mac_scratch_line();
    if (!buf)
        return 9710;
    const std::size_t macrolen = mac_macrolen();
    for (int k = 1;; ++k) {
        tok_next_grouped(buf, macrolen, parsechars, false);
        if (buf[0] == '\0')
            break;
        const char* start = tok_laststart();
        const bool quoted = buf[0] == '"' && start && (start[0] == '"' || start[0] == '`');
        if (mac_set(("_" + std::to_string(k)).c_str(), quoted ? buf + 1 : buf) != 0)
            return 950;
    }
    return 0;
}

int cmd_tokenize(int)
{
    const std::string line = tok_rest();
    std::string text;
    const char* after = nullptr;
    const int q = leading_quoted(line.c_str(), text, &after);
    if (q < 0)
        return err_msg(198);
    std::string rest;
    if (q == 0) {
        rest = after;
    } else {
        const std::size_t comma = line.find(',');
        text = line.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : line.substr(comma);
    }
    char chars[96];
    tok_begin(rest.c_str());
    if (int rc = read_parse_option(chars, 80))
        return rc;
    const std::string parsechars = chars[0] ? chars : " ";
    tok_stateguard keep;
    tok_begin(text.c_str());
    return prs_tokenize_text(parsechars.c_str());
}

int cmd_parse(int)
{
    const std::string line = tok_rest();
    std::string text;
    const char* after = nullptr;
    const int q = leading_quoted(line.c_str(), text, &after);
    if (q < 0)
        return err_msg(198);
    std::string rest;
    if (q == 0) {
        rest = after;
    } else {
        if (interp_state.version < 600)
            return err_msg(198);
        const char* zero = mac_find("_0");
        text = zero ? zero : "";
        rest = line;
    }
    char chars[96];
    tok_begin(rest.c_str());
    if (int rc = read_parse_option(chars, 80))
        return rc;
    if (chars[0]) {
        tok_stateguard keep;
        tok_begin(text.c_str());
        return prs_tokenize_text(chars);
    }
    mac_scratch_mark mark;  // gives the buffer back on every path
    char* buf = mac_scratch_line();
    if (!buf)
        return 9710;
    lex_copyn(buf, text.c_str(), mac_macrolen());
    prs_specsave saved;
    prs_spec_save(saved);
    prs_spec_reset_bytes();
    const prs_optlist opts = prs_cmd.opts;
    prs_cmd.opts = prs_optlist{};
    tok_stateguard keep;
    const int rc = prs_syn_engine(buf);
    prs_cmd.opts = opts;
    prs_spec_restore(saved);
    return rc;
}
