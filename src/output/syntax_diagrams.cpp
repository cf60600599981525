// Shorthand directives of syntax diagrams: placeholders, manual references,
// options with their abbreviations and arguments, and c() values.
#include <cstring>
#include <string>

#include "qtx_impl.h"
#include "zanto/output/print.h"

namespace {

// Expansions go straight to the renderer, not through qtx_write, so no log copy of the expanded
// markup is made here.
void render(qtx_context* ctx, const std::string& s) { qtx_rendertext(ctx, s.data(), static_cast<int>(s.size())); }

// Maps a placeholder directive to the name shown and linked, so that "vars" and "varlist" both
// give "varlist". Returns null for a name not in the table; the result is static and outlives
// later token reads.
const char* placeholder(const char* name)
{
    static const char* const kNames[][2] = {
        {"var", "varname"},           {"varname", "varname"},     {"vars", "varlist"},
        {"varlist", "varlist"},       {"depvar", "depvar"},       {"depvars", "depvarlist"},
        {"depvarlist", "depvarlist"}, {"indepvars", "indepvars"}, {"newvar", "newvar"},
    };
    for (const auto& n : kNames)
        if (std::strcmp(name, n[0]) == 0)
            return n[1];
    return nullptr;
}

bool is_command_char(char c) { return std::strchr("%()*,:=", c) != nullptr; }
bool is_struct_char(char c) { return std::strchr(".[]{|}", c) != nullptr; }

// Marks up an option's argument: command characters in command style, structural ones bare, and
// the runs between them, blanks included, in italics. "a,b" becomes "{it:a}{cmd:,}{it:b}".
std::string format_arg(const std::string& x)
{
    std::string out;
    std::size_t i = 0;
    while (i < x.size()) {
        char c = x[i];
        if (is_command_char(c)) {
            out += "{cmd:";
            out += c;
            out += "}";
            ++i;
        } else if (is_struct_char(c)) {
            out += c;
            ++i;
        } else {
            // The character at i is in neither class, so the run has at least one character and
            // the loop moves on.
            std::size_t j = i;
            while (j < x.size() && !is_command_char(x[j]) && !is_struct_char(x[j]))
                ++j;
            out += "{it:" + x.substr(i, j - i) + "}";
            i = j;
        }
    }
    return out;
}

// Rewrites an option as {cmd:} markup, or as {cmdab:} markup when a colon splits off its
// abbreviation, and renders that. With help set the argument becomes a help link and may not be
// missing.
int dir_opt(qtx_context* ctx, qtx_dir& d, bool help)
{
    std::string A = qtx_argrest(d);
    if (A.empty())
        return 1;
    const char* tok = qtx_argtoken(d, ':');
    std::string B;
    bool colon = false;
    if (*tok) {
        if (std::strcmp(tok, ":") != 0)
            return 1;
        colon = true;
        int n = qtx_dirrest(d);
        if (n >= 255)
            return 1;
        B.assign(d.cur, n);
    }
    // The name and its parentheses are taken from the part after the colon if there is one,
    // otherwise from the whole argument.
    const std::string& S = colon ? B : A;
    std::string N = S, X;
    bool parens = false;
    std::size_t lp = S.find('(');
    if (lp != std::string::npos) {
        // An opening parenthesis needs something after it and a closing one as the last character.
        // For "theta(#)" lp is 5, giving the name "theta" and the argument "#".
        if (lp + 1 == S.size() || S.back() != ')')
            return 1;
        N = S.substr(0, lp);
        X = S.substr(lp + 1, S.size() - lp - 2);
        parens = true;
    }
    if (help && X.empty())
        return 1;
    std::string argpart;
    // The last {cmd: group is left open on purpose: the "}" added after argpart below closes it.
    if (!X.empty())
        argpart = help ? "{it:{help " + X + "}}{cmd:)" : format_arg(X) + "{cmd:)";
    std::string out;
    if (!colon) {
        // "theta(#)" gives "{cmd:theta(}{it:#}{cmd:)}". Empty parentheses stay inside the command
        // group.
        out = "{cmd:" + N;
        if (!X.empty())
            out += "(}" + argpart + "}";
        else if (parens)
            out += "()}";
        else
            out += "}";
    } else {
        // "th:eta(#)" gives "{cmdab:th:eta:(}{it:#}{cmd:)}". The second colon makes the
        // parenthesis the third part of dir_cmdab, which is highlighted but not given the
        // abbreviation's underline.
        out = "{cmdab:" + A + ":" + N;
        if (!X.empty())
            out += ":(}" + argpart + "}";
        else if (parens)
            out += ":()}";
        else
            out += "}";
    }
    render(ctx, out);
    return 0;
}

// Adds text in a style of its own and puts the old one back, so the styles dir_cmdab works out for
// later parts still start from the surrounding style.
void add_part(qtx_context* ctx, const std::string& s, std::uint8_t style)
{
    if (s.empty())
        return;
    std::uint8_t saved = ctx->style;
    ctx->style = style;
    qtx_addline(ctx, s.data(), s.data() + s.size());
    ctx->style = saved;
}

// Splits the argument at its first two colons into abbreviation, rest and tail: "th:eta:(" gives
// "th", "eta" and "(". Further colons stay in the tail.
int dir_cmdab(qtx_context* ctx, qtx_dir& d)
{
    const char* tok = qtx_argtoken(d, ':');
    if (std::strcmp(tok, ":") != 0)
        return 1;
    std::string all(d.cur, qtx_dirrest(d));
    std::string P, R, T;
    std::size_t c1 = all.find(':');
    if (c1 == std::string::npos) {
        // Without a colon there is no abbreviation to mark. Taken as the rest, the text is
        // highlighted without the added underline; with underlining off the rest would not be
        // highlighted, so it is taken as the abbreviation.
        if (ctx->underline_opt)
            R = all;
        else
            P = all;
    } else {
        P = all.substr(0, c1);
        std::size_t c2 = all.find(':', c1 + 1);
        if (c2 == std::string::npos) {
            R = all.substr(c1 + 1);
        } else {
            R = all.substr(c1 + 1, c2 - c1 - 1);
            T = all.substr(c2 + 1);
        }
    }
    // Replaces the colour class and keeps the other style bits, so surrounding bold or italics
    // carry through.
    auto cls = [&](std::uint8_t cl) { return static_cast<std::uint8_t>((ctx->style & ~QTX_CLASSMASK) | cl); };
    std::uint8_t pstyle = cls(QTX_HILITE);
    if (ctx->underline_opt)
        pstyle |= QTX_UNDERLINE;
    add_part(ctx, P, pstyle);
    // With underlining the whole name is highlighted and the underline shows the abbreviation.
    // Otherwise the highlight itself marks it, and the rest keeps the current style.
    add_part(ctx, R, ctx->underline_opt ? cls(QTX_HILITE) : ctx->style);
    add_part(ctx, T, cls(QTX_HILITE));
    return 0;
}

}  // namespace

// The function is shared by all contexts. While none is set, a valid ccl directive prints nothing.
void qtx_set_cvaltext(qtx_cvaltext_fn fn) { out_state.cvaltext = fn; }

// An unknown name returns -1 before any argument is read, leaving the cursor in place for the next
// group. Most directives here build simpler markup and render it.
int qtx_dir_syntax(qtx_context* ctx, qtx_dir& d, const char* name)
{
    if (const char* ph = placeholder(name)) {
        const char* tok = qtx_argtoken(d, ':');
        if (!*tok) {
            render(ctx, std::string("{it:{help ") + ph + "}}");
            return 0;
        }
        if (std::strcmp(tok, ":") != 0)
            return 1;
        std::string suffix(d.cur, qtx_dirrest(d));
        // The suffix is added to the shown text, not to the link: "vars" with suffix "2" gives
        // "{it:{help varlist:varlist2}}".
        render(ctx, std::string("{it:{help ") + ph + ":" + ph + suffix + "}}");
        return 0;
    }
    if (std::strcmp(name, "ifin") == 0 || std::strcmp(name, "weight") == 0 || std::strcmp(name, "dtype") == 0) {
        if (*qtx_argtoken(d, ':'))
            return 1;
        // The first letter tells these three names apart.
        if (name[0] == 'i')
            render(ctx, "[{it:{help if}}] [{it:{help in}}]");
        else if (name[0] == 'w')
            render(ctx, "[{it:{help weight}}]");
        else
            render(ctx, "[{it:{help datatypes:type}}]");
        return 0;
    }
    if (std::strcmp(name, "manhelp") == 0 || std::strcmp(name, "manhelpi") == 0) {
        std::string nm = qtx_argtoken(d, ':');
        if (nm.empty() || nm == ":")
            return 1;
        std::string man = qtx_argtoken(d, ':');
        if (man.empty() || man == ":")
            return 1;
        // The title shown defaults to the help name; text after a colon replaces it.
        std::string t = nm;
        const char* tok = qtx_argtoken(d, ':');
        if (*tok) {
            if (std::strcmp(tok, ":") != 0)
                return 1;
            t.assign(d.cur, qtx_dirrest(d));
        }
        // Index 7 is the "i" of the longer name, or the terminating zero of "manhelp". The longer
        // form sets the title in italics outside the bold reference.
        if (name[7] == 'i')
            render(ctx, "{help " + nm + ":{bf:[" + man + "]} {it:" + t + "}}");
        else
            render(ctx, "{help " + nm + ":{bf:[" + man + "] " + t + "}}");
        return 0;
    }
    if (std::strcmp(name, "opt") == 0)
        return dir_opt(ctx, d, false);
    if (std::strcmp(name, "opth") == 0)
        return dir_opt(ctx, d, true);
    if (std::strcmp(name, "cmdab") == 0)
        return dir_cmdab(ctx, d);
    if (std::strcmp(name, "ccl") == 0) {
        std::string nm = qtx_argtoken(d, ':');
        if (nm.empty() || nm.size() > 32 || nm == ":")
            return 1;
        // The form is checked before the function is looked for, so a malformed directive is
        // invalid even when no function is set.
        if (*qtx_argtoken(d, ':'))
            return 1;
        if (!out_state.cvaltext)
            return 0;
        char buf[500] = {};
        out_state.cvaltext(nm.c_str(), buf, sizeof buf);
        // Keeps the text terminated even if the function fills the whole buffer.
        buf[499] = 0;
        if (buf[0])
            render(ctx, buf);
        return 0;
    }
    return -1;
}
