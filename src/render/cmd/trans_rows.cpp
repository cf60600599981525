// The settings tables shared by gprefs and the translator command: rows of
// one or two settings with their values saved in r(), the rules between
// groups, and the readers of a setting's value.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "zanto/platform/break.h"
#include "zanto/render/gprefs.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/core_cmd/setcmd.h"
#include "zanto/render_cmd/trans_rows.h"

namespace {

constexpr std::size_t TEXT_KEPT = 47;  // characters a text setting keeps

// One setting: the word ending in column 22 after `pad` blanks, the bar and
// the value; the value saved in r() unless empty or the filler.
int show_pair(int pad, const char* word, const std::string& value)
{
    // A word longer than its column allows makes pad negative; it then starts without blanks and
    // pushes the row to the right.
    out_spacesin(OUT_TEXT, std::max(0, pad));
    out_text(word);
    out_qtx(" {c |} ");
    const int rc = out_textin(OUT_RESULT, value);
    // The word shown is also the name in r(). A single blank is the filler word: its value is
    // printed but not saved.
    if (!value.empty() && std::strcmp(word, " ") != 0)
        res_r_macro(word, value.c_str());
    return rc;
}

// The next word of the line as a number token ("-" and "+" kept).
std::string next_number_token() { return tok_next(tok_delims_nominus); }

}  // namespace

void trans_query_begin()
{
    // show_pair adds to r() row by row, so this must run before the first row or results of an
    // earlier command would stay among them.
    res_r_clear();
    out_class = OUT_TEXT;  // kept on purpose: the query's rows start in the text class
}

int trans_query_rule(const char* markup)
{
    out_qtxin(OUT_TEXT, markup);
    return out_qtx("\n");
}

int trans_query_row(const char* word1, const std::string& value1, const char* word2, const std::string& value2)
{
    show_pair(22 - static_cast<int>(std::strlen(word1)), word1, value1);
    if (word2)
        show_pair(33 - static_cast<int>(std::strlen(word2)) - static_cast<int>(value1.size()), word2, value2);
    return out_nlin(OUT_TEXT);
}

std::string trans_onoff(bool on) { return on ? "on" : "off"; }

std::string trans_int(int v) { return std::to_string(v); }

std::string trans_int3(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%3d", v);
    return buf;
}

std::string trans_real(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string trans_rgb(int red, int green, int blue)
{
    char buf[48];
    // Each part is padded to three places so that the colours of different rows line up: 255, 0,
    // 10 gives "255   0  10".
    std::snprintf(buf, sizeof buf, "%3d %3d %3d", red, green, blue);
    return buf;
}

// ---- Readers ---------------------------------------------------------------------------

int trans_set_text(char* dst, std::size_t size)
{
    const char *inner = nullptr, *end = nullptr, *after = nullptr;
    // Looks at the rest of the line without consuming it, so on failure both dst and the reading
    // position are unchanged.
    if (tok_quoted_span(tok_rest(), &inner, &end, &after) != 0) {
        out_classguard guard;
        out_err("\"\" required\n");
        return RC_SYNTAX;
    }
    // The shortest limit wins, without a message: a text of 60 characters keeps 47 in a buffer of
    // 80 and 31 in a buffer of 32. A size of 0 writes nothing.
    const std::size_t n = std::min({static_cast<std::size_t>(end - inner), TEXT_KEPT, size ? size - 1 : 0});
    if (size) {
        std::memcpy(dst, inner, n);
        dst[n] = '\0';
    }
    tok_pos pos;
    tok_getpos(pos);
    // Reading goes on after the closing quote. The end of the command is not tested here, unlike
    // in the other trans_set readers.
    pos.cursor = after;
    tok_setpos(pos);
    return 0;
}

int trans_read_int(int* dst)
{
    const std::string tok = next_number_token();
    if (tok.empty())
        return err_msg(RC_SYNTAX);
    int v = 0;
    if (lex_atoi(tok.c_str(), &v) != 0) {
        out_classguard guard;
        out_err("\"" + tok + "\" found where integer expected\n");
        return RC_SYNTAX;
    }
    *dst = v;
    return 0;
}

int trans_set_int(int* dst)
{
    int v = 0;
    if (const int rc = trans_read_int(&v))
        return rc;
    // The value is stored only once the command is known to end here, so "5 6" is refused with
    // *dst unchanged.
    if (const int rc = set_endofcmd(true))
        return rc;
    *dst = v;
    return 0;
}

int trans_set_real(double* dst, const char* word, double low, double high)
{
    const std::string tok = next_number_token();
    if (tok.empty())
        return err_msg(RC_SYNTAX);
    double v = 0;
    if (lex_atod(tok.c_str(), &v, false) != 0) {
        out_classguard guard;
        out_err(tok + " found where number expected\n");
        return RC_SYNTAX;
    }
    // The range is tested before the end of the command, so a number out of range is reported
    // ahead of extra words. Either failure leaves *dst as it was.
    if (const int rc = prs_check_rrange(word, v, low, high))
        return rc;
    if (const int rc = set_endofcmd(true))
        return rc;
    *dst = v;
    return 0;
}

int trans_set_word(int* dst, const char* what, const trans_word* words, std::size_t count)
{
    std::string word = tok_next(tok_delims_std);
    if (word.empty())
        return err_msg(RC_SYNTAX);
    // Matching uses the lowered copy; the word as typed is kept for the error message.
    std::string lower = word;
    // The cast is needed because tolower is undefined for negative char values other than EOF.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The first row that fits wins, so table order decides when an abbreviation would suit two
    // names.
    for (std::size_t i = 0; i < count; ++i) {
        if (prs_isabbrev(lower.c_str(), words[i].name, words[i].min)) {
            if (const int rc = set_endofcmd(true))
                return rc;
            *dst = words[i].value;
            return 0;
        }
    }
    out_classguard guard;
    out_err(std::string(what) + " \"" + word + "\" invalid \n");
    return RC_SYNTAX;
}

int trans_set_gscheme(int* dst)
{
    // The number is the shortest abbreviation accepted: "black" will do for blackbg, "mono" for
    // monochrome. The custom names differ only in their last character and so need all 7.
    static const trans_word schemes[] = {
        {"blackbg", 5, GREC_SCHEME_BLACKBG},       {"whitebg", 5, GREC_SCHEME_WHITEBG},
        {"monochrome", 4, GREC_SCHEME_MONOCHROME}, {"custom1", 7, GREC_SCHEME_CUSTOM1},
        {"custom2", 7, GREC_SCHEME_CUSTOM2},       {"custom3", 7, GREC_SCHEME_CUSTOM3},
    };
    return trans_set_word(dst, "scheme", schemes, std::size(schemes));
}

int trans_set_onoff(unsigned char* dst)
{
    bool on = false;
    // Parsed into a local first, so a word that is neither on nor off leaves the setting alone.
    if (const int rc = set_parseonoff(&on, true))
        return rc;
    *dst = on ? 1 : 0;
    return 0;
}
