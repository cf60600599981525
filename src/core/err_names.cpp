// The small message routines: name errors, "not found", "invalid ...",
// "... required", "... not allowed", found-where, numlist messages, notes.
#include <cstring>
#include <string>

#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "err_private.h"

namespace {

// Builds short error messages around a name or phrase, prints them and returns the matching return
// code, so a caller can print and fail in one statement. Most routines assemble a string and pass
// it to err_line, which prints it in the error class through err_plain; those that need a reset, a
// paragraph or the text class do their own printing. This helper turns a null pointer into an
// empty string, because building a std::string from null is undefined.
std::string str(const char* s) { return s ? std::string(s) : std::string(); }

// Prints text in the error class, restoring the class afterwards.
int err_line(const std::string& text, int code)
{
    out_classguard guard(OUT_ERROR);
    err_plain(text);
    return code;
}

}  // namespace

// Prints one fragment exactly as stored, so a message can be put together from successive calls.
// The 80 bytes match the limit enforced on the catalogue.
void err_cat(int n)
{
    char buf[80];
    err_line(err_fragment(buf, n), 0);
}

int err_catfmt(const char* arg, int n, int code)
{
    // Only "%s" takes the argument; every other character of the fragment
    // (such as the "%f" of "%format") is shown as it stands.
    char frag[80];
    err_fragment(frag, n);
    std::string text;
    for (const char* p = frag; *p; ++p) {
        // Looking one character ahead stays inside the buffer, since after a final percent sign it
        // reads the terminator. Fragment 25 with "by" becomes "by not allowed".
        if (p[0] == '%' && p[1] == 's') {
            text += str(arg);
            // Steps over the percent sign; the loop's own increment then steps over the s.
            ++p;
        } else {
            text += *p;
        }
    }
    // Cuts the text to leave one byte for the terminator. The cut is made on text itself, so the
    // printed message and the copy in out_buf are the same.
    if (text.size() >= sizeof out_buf)
        text.resize(sizeof out_buf - 1);
    std::memcpy(out_buf, text.c_str(), text.size() + 1);
    return err_line(text, code);
}

// Adds the line end itself, so the text should come without one. The result is that of out_nl, not
// a return code.
int err_print(std::string_view text)
{
    out_classguard keep;
    out_textin(OUT_ERROR, text);
    return out_nl();
}

// Leaves the line open after a space so that the next piece can follow.
void err_textspace(const char* text) { err_line(str(text) + " ", 0); }

int err_notallowed(const char* what) { return err_line(str(what) + " not allowed\n", RC_NOTALLOWED); }
int err_required(const char* what) { return err_line(str(what) + " required\n", RC_REQUIRED); }
int err_invalid(const char* what) { return err_line("invalid " + str(what) + "\n", RC_SYNTAX); }

// Resets the output before printing, which kind 5 of err_name does not do for the same wording.
int err_notfound(const char* name)
{
    out_classguard guard(OUT_ERROR);
    out_reset();
    err_plain(str(name) + " not found\n");
    return RC_NOTFOUND;
}

int err_matnotfound(const char* name) { return err_line("matrix " + str(name) + " not found\n", RC_NOTFOUND); }
int err_varnotfound(const char* name) { return err_line("variable " + str(name) + " not found\n", RC_NOTFOUND); }
int err_eqnotfound(const char* name) { return err_line("equation " + str(name) + " not found\n", RC_NOTFOUND); }
int err_regnotfound(const char* name) { return err_line("regressor " + str(name) + " not found\n", RC_NOTFOUND); }

// A leading underscore marks a local macro and is dropped from the message: "_x" is reported as
// local macro `x', while "x" is reported as global macro $x.
int err_macnotfound(const char* name)
{
    const std::string n = str(name);
    if (!n.empty() && n[0] == '_')
        return err_line("local macro `" + n.substr(1) + "' not found\n", RC_NOTFOUND);
    return err_line("global macro $" + n + " not found\n", RC_NOTFOUND);
}

int err_noequation(const char* name)
{
    std::string text = "equation ";
    // A null name leaves out both the name and its space, giving "equation not found", the form
    // err_errorcmd uses for 303.
    if (name)
        text += str(name) + " ";
    return err_line(text + "not found\n", RC_NOEQUATION);
}

int err_name(int kind, const char* name)
{
    // Kinds 1, 2 and 6 can do without a name: null drops the space too, so err_errorcmd gets a
    // bare "not labeled" for 182. Kinds 3 to 5 expect a name.
    const std::string lead = name ? str(name) + " " : std::string();
    switch (kind) {
    case 1: return err_line(lead + "invalid name\n", RC_SYNTAX);
    case 2: return err_line(lead + "invalid varname\n", RC_SYNTAX);
    case 3: return err_line(str(name) + " already defined\n", RC_ALREADYDEFINED);
    case 4: return err_line(str(name) + " ambiguous abbreviation\n", RC_NOTFOUND);
    case 5: return err_line(str(name) + " not found\n", RC_NOTFOUND);
    case 6: return err_line(lead + "not labeled\n", RC_NOTLABELED);
    // An unknown kind is reported through the message table, and the return value is the one
    // err_msg gives for that entry.
    default: return err_msg(RC_INTERNAL_NAME);
    }
}

int err_foundwhere(const char* found, bool quotefound, const char* expected, bool quoteexpected)
{
    auto shown = [](const char* text, bool quote, bool shorten) {
        // An absent text is shown as the bare word nothing, even when quoting was asked for.
        if (!text || !*text)
            return std::string("nothing");
        std::string s(text);
        if (!quote)
            return s;
        // Applies to quoted found texts of more than 20 characters and keeps the first 19 and the
        // last 3. The 26-letter alphabet becomes 'abcdefghijklmnopqrs...xyz'.
        if (shorten && s.size() > 20)
            s = s.substr(0, 19) + "..." + s.substr(s.size() - 3);
        return "'" + s + "'";
    };
    out_classguard guard;
    out_qtxin(OUT_ERROR, "{p}\n");
    // The user's texts are plain text: a brace in them is shown, not obeyed.
    out_text(shown(found, quotefound, true));
    out_text(" found where ");
    out_text(shown(expected, quoteexpected, false));
    out_text(" expected");
    out_nl();
    out_qtx("{p_end}\n");
    return RC_SYNTAX;
}

int err_quotes() { return err_line("quotes unbalanced\n", RC_SYNTAX); }
int err_unmatched_quote() { return err_line("unmatched quote\n", RC_SYNTAX); }

// Any character other than an opening brace is reported as a close brace.
int err_bracecode(char brace)
{
    return err_line(std::string("program error:  code follows on the same line as ") +
                        (brace == '{' ? "open" : "close") + " brace\n",
                    RC_SYNTAX);
}

int err_nobrace() { return err_line("program error:  matching close brace not found\n", RC_SYNTAX); }

// A note and not an error: it prints in the text class and returns 0, so the caller carries on.
int err_noobs()
{
    out_classguard guard(OUT_TEXT);
    err_plain("no observations\n");
    return 0;
}

namespace {

int err_operator(const char* context, const char* what, int code)
{
    std::string text;
    if (context) {
        text = context;
        // A context of 30 characters or more gets a line of its own; one of 29 stays on the
        // message line, followed by a colon and two spaces.
        text += std::strlen(context) >= 30 ? "\n" : ":  ";
    }
    return err_line(text + what, code);
}

}  // namespace

int err_optoolong(const char* context) { return err_operator(context, "operator too long\n", RC_LIMIT); }
int err_opinvalid(const char* context) { return err_operator(context, "operator invalid\n", RC_SYNTAX); }
int err_tsop_diff(const char* context)
{
    return err_operator(context, "operator invalid:  D20 is maximum allowed difference\n", RC_SYNTAX);
}

// Handles codes 121 to 127; others print nothing and return 0. single chooses wording for one
// number instead of a list: 122 gives "number required" or "invalid numlist has too few elements".
// Code 124 has one wording, since order concerns a list.
int err_numlist(int code, bool single)
{
    if (code < 121 || code > 127)
        return 0;
    const std::string prefix = "invalid numlist has ";
    std::string text;
    switch (code) {
    case 121: text = single ? "invalid number\n" : "invalid numlist\n"; break;
    case 122: text = single ? "number required\n" : prefix + "too few elements\n"; break;
    case 123: text = single ? "single number required\n" : prefix + "too many elements\n"; break;
    case 124: text = prefix + "elements out of order\n"; break;
    case 125: text = (single ? "invalid number, " : prefix + "elements ") + "outside of allowed range\n"; break;
    case 126: text = single ? "invalid number, noninteger value\n" : prefix + "noninteger elements\n"; break;
    case 127: text = single ? "invalid number, missing not allowed\n" : prefix + "missing values\n"; break;
    }
    out_classguard guard(OUT_ERROR);
    out_reset();
    err_plain(text);
    return code;
}

// Finishes a noun the caller has just printed: 1 adds a space, while 0 or 2 adds an s and a space.
void err_plural(long count)
{
    if (count != 1)
        out_text("s");
    out_space();
}

// Stays silent for 0. A count of 1 gives "(1 missing value generated)" and 3 gives "(3 missing
// values generated)"; without newline the line stays open for more text.
void err_missgen(long count, bool newline)
{
    if (count == 0)
        return;
    out_classguard guard(OUT_TEXT);
    std::string text = "(";
    text += std::to_string(count);
    text += " missing value";
    if (count != 1)
        text += "s";
    text += " generated)";
    if (newline)
        text += "\n";
    err_plain(text);
}
