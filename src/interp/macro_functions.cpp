// The extended macro functions: `local x : function ...' and the inline
// `:function ...' form.  One dispatcher reads the function word at the
// tokenizer and writes the result into the caller's buffer of macrolen bytes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "args_internal.h"
#include "commands.h"
#include "zanto/platform/break.h"
#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/graph_hooks.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/labels.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/macros.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"
#include "zanto/core/textwrap.h"

// The display command writing into a text instead of the screen.

namespace {

bool is_tok(const char* t, const char* s) { return std::strcmp(t, s) == 0; }

// The result under construction, limited to the caller's buffer.
struct result_buf {
    // The caller's buffer, not owned here. It holds size bytes, and set() passes that size on as
    // the copy limit.
    char* out;
    std::size_t size;
    // With a size of zero nothing is written, not even a terminator, so out may then point at no
    // usable storage.
    void set(const std::string& s) const
    {
        if (size == 0)
            return;
        lex_copyn(out, s.c_str(), size);
    }
};

// Nothing may follow: 0, or code with the not-allowed message (101) or 198.
int nothing_follows(int code)
{
    // Takes the next token off the line, so this is called once the function's own arguments have
    // been read. When a token is found, the code argument picks the message: 101 names the
    // offending token, other values give the plain 198.
    const char* t = tok_next(tok_delims_std);
    if (t[0] == '\0')
        return 0;
    if (code == 101)
        return err_notallowed(t);
    return err_msg(198);
}

// ---- A. variable properties -------------------------------------------------------

int read_variable(int* v)
{
    const std::string name = tok_next(tok_delims_notilde);
    if (name.empty())
        return err_msg(198);
    // The lookup reports failure as a negated return code, hence the sign flip below. A good
    // result is the variable's number, counted from 1.
    const int r = prs_varname_find(name.c_str());
    if (r < 0)
        return -r;
    *v = r;
    return 0;
}

// The value of which comes from mac_xfn: 0 storage type, 1 display format, 2 name of the attached
// value label, and the default case for the variable label's text. The variable is read and the
// end of the line checked before anything is written, so an error leaves the result empty.
int fn_varprop(const result_buf& r, int which)
{
    int v = 0;
    if (int rc = read_variable(&v))
        return rc;
    if (int rc = nothing_follows(101))
        return rc;
    switch (which) {
    case 0: r.set(var_typename(var_type(v))); break;
    // Variable numbers start at 1 while the ds_vartab columns start at 0, so the index is one
    // lower.
    case 1: r.set(ds_vartab.fmt[v - 1]); break;
    case 2: r.set(ds_vartab.lbl[v - 1]); break;
    default: {
        int len = 0;
        // Variable labels are stored as named objects keyed by variable name, not as a column of
        // ds_vartab. A variable with no such object gives an empty result.
        const char* t = static_cast<const char*>(nobj_find(var_name(v), NOBJ_VARLABEL, &len));
        r.set(t ? t : "");
    }
    }
    return 0;
}

// ---- word lists ---------------------------------------------------------------------

struct word {
    // The text without its outer quotes. Comparisons in fn_list use this field alone, so a quoted
    // and an unquoted a count as the same word.
    std::string text;
    // Remembered so that word_text can put the word back the way it was written.
    int quote = 0;  // 0 none, 1 double quotes, 2 compound quotes
    // Set by the list operators once this word has been matched, so that one occurrence cannot
    // serve two partners.
    bool mark = false;
};

// Splits a macro's text at blanks, with quoted stretches kept whole: a "b c" d gives the three
// words a, b c and d. Quotes count as delimiters just at the start of a word, and a closing quote
// ends the word even with no blank after it. The empty string gives no words, while a pair of
// quotes with nothing between them is one empty word.
std::vector<word> mac_words(const std::string& s)
{
    std::vector<word> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        while (i < n && s[i] == ' ')
            ++i;
        if (i >= n)
            break;
        word w;
        if (s[i] == '"') {
            const std::size_t e = s.find('"', i + 1);
            // A double quote that is never closed takes the rest of the text as its word.
            const std::size_t end = e == std::string::npos ? n : e;
            w.text = s.substr(i + 1, end - i - 1);
            w.quote = 1;
            i = e == std::string::npos ? n : e + 1;
        } else if (s[i] == '`' && i + 1 < n && s[i + 1] == '"') {
            int depth = 0;
            // The skip follows nested compound quotes and leaves depth at 0 when the outer pair
            // was closed.
            const std::size_t after = static_cast<std::size_t>(tok_skip_cquote(s.c_str() + i, &depth) - s.c_str());
            // Drops the two opening characters and, if the quote was closed, the two closing ones.
            // For x y in compound quotes at i = 0, after is 7, so the length is 7 - 2 - 0 - 2 = 3.
            w.text = s.substr(i + 2, (depth == 0 ? after - 2 : after) - i - 2);
            w.quote = 2;
            i = after;
        } else {
            // A plain word runs to the next blank, so quotes in its middle stay part of the text.
            const std::size_t e = s.find(' ', i);
            const std::size_t end = e == std::string::npos ? n : e;
            w.text = s.substr(i, end - i);
            i = end;
        }
        out.push_back(std::move(w));
    }
    return out;
}

// Undoes the stripping done by mac_words. The style is a separate argument because join_words may
// choose another one than the word came with.
std::string word_text(const word& w, int quote)
{
    if (quote == 1)
        return "\"" + w.text + "\"";
    if (quote == 2)
        return "`\"" + w.text + "\"'";
    return w.text;
}

// Joins words; a word that would make the text reach macrolen ends the list.
// fail_on_overflow: the union reports 920 instead.
int join_words(const std::vector<const word*>& ws, std::string& out, bool clean, bool fail_on_overflow)
{
    const std::size_t macrolen = mac_macrolen();
    out.clear();
    for (const word* w : ws) {
        int q = w->quote;
        // Cleaning picks the lightest quoting that still reads back as one word: compound quotes
        // if the text holds a double quote, plain quotes if it holds a blank, none otherwise.
        if (clean)
            q = w->text.find('"') != std::string::npos ? 2 : w->text.find(' ') != std::string::npos ? 1 : 0;
        const std::string t = word_text(*w, q);
        // Counts the joining blank too, which the first word does not need.
        const std::size_t add = t.size() + (out.empty() ? 0 : 1);
        // The joined length must stay below macrolen. With macrolen 10 and abcd already in out, a
        // four-letter word fits (4 + 5 = 9) but a five-letter one does not (4 + 6 = 10).
        if (out.size() + add >= macrolen) {
            if (fail_on_overflow) {
                err_print("extended macro function list:  resulting macro too long");
                return 920;
            }
            break;
        }
        if (!out.empty())
            out += ' ';
        out += t;
    }
    return 0;
}

// A list operand: name, local name, global name, local(name), global(name).
int read_operand(std::string& text, const char* first = nullptr)
{
    // fn_list has to read a token to see whether it is a keyword. When it turns out to be operand
    // A, that token arrives here as first instead of being read again.
    std::string t = first ? first : tok_next(tok_delims_std);
    bool global = false;
    // The word local or global is taken as a qualifier, with or without parentheses around the
    // name that follows. With no qualifier the operand is a local macro.
    if (t == "local" || t == "global") {
        global = t == "global";
        t = tok_next(tok_delims_std);
        if (t == "(") {
            t = tok_next(tok_delims_std);
            if (!is_tok(tok_next(tok_delims_std), ")"))
                return err_msg(198);
        }
    }
    if (t.empty())
        return err_msg(198);
    // Local macros are stored under their name with an underscore in front, so the check and the
    // lookup below both use the stored form.
    if (int rc = lex_chkname(global ? t.c_str() : ("_" + t).c_str(), true))
        return rc;
    // An undefined macro is not an error. It acts as an empty list.
    const char* v = mac_find(global ? t.c_str() : ("_" + t).c_str());
    text = v ? v : "";
    return 0;
}

// Handles three shapes: a keyword with one operand, posof with a quoted word, and A operator B.
// Keywords are tested first, so a macro that shares a keyword's name, such as sort, has to be
// written as local sort to be used as operand A.
int fn_list(const result_buf& r)
{
    std::string form = tok_next(tok_delims_std);
    std::string a, b, out;
    // These forms take one operand. Just retokenize may be shortened, down to five letters.
    auto single = [&](const std::string& f) {
        return f == "uniq" || f == "dups" || f == "sort" || f == "sizeof" || f == "clean" ||
               (f.size() >= 5 && prs_isabbrev(f.c_str(), "retokenize", 5));
    };
    if (single(form)) {
        if (int rc = read_operand(a))
            return rc;
        if (int rc = nothing_follows(198))
            return rc;
        std::vector<word> wa = mac_words(a);
        std::vector<const word*> sel;
        if (form == "sizeof") {
            r.set(std::to_string(wa.size()));
            return 0;
        }
        if (form == "uniq" || form == "dups") {
            for (std::size_t i = 0; i < wa.size(); ++i) {
                bool seen = false;
                for (std::size_t j = 0; j < i && !seen; ++j)
                    seen = wa[j].text == wa[i].text;
                // Keeps first occurrences for uniq and the repeats for dups. From a b a a, uniq
                // gives a b and dups gives a a, so the two results together hold the words of the
                // operand.
                if (seen == (form == "dups"))
                    sel.push_back(&wa[i]);
            }
        } else if (form == "sort") {
            for (const word& w : wa)
                sel.push_back(&w);
            // Compares bytes, so 10 sorts before 9 and capitals before small letters. Being
            // stable, it keeps equal words that differ in quoting in their original order.
            std::stable_sort(sel.begin(), sel.end(), [](const word* x, const word* y) { return x->text < y->text; });
        } else {
            // Both clean and retokenize keep the words and their order. The change comes from
            // join_words, which leaves one blank between words and, for clean, chooses the quotes
            // anew.
            for (const word& w : wa)
                sel.push_back(&w);
        }
        // The return code can be ignored because overflow is not treated as an error here: the
        // list is cut at the last word that fits.
        join_words(sel, out, form == "clean", false);
        r.set(out);
        return 0;
    }
    if (form == "posof") {
        const char* t = tok_next(tok_delims_std);
        // The tokenizer leaves the opening quote on a string token, which is how a quoted argument
        // is told from a bare word. The quote is skipped below.
        if (t[0] != '"')
            return err_msg(198);
        const std::string needle = t + 1;
        if (!is_tok(tok_next(tok_delims_std), "in"))
            return err_msg(198);
        if (int rc = read_operand(a))
            return rc;
        if (int rc = nothing_follows(198))
            return rc;
        const std::vector<word> wa = mac_words(a);
        // Positions count from 1, which leaves 0 to mean that the word is absent.
        std::size_t pos = 0;
        for (std::size_t i = 0; i < wa.size(); ++i)
            if (wa[i].text == needle) {
                pos = i + 1;
                break;
            }
        r.set(std::to_string(pos));
        return 0;
    }
    // A operator B.
    if (int rc = read_operand(a, form.c_str()))
        return rc;
    std::string op = tok_next(tok_delims_std);
    if (op == "==") {
        // The tokenizer hands over == as one token, so a third equals sign arrives separately. If
        // the next token is something else it belongs to operand B, and the saved position puts it
        // back.
        tok_pos p;
        tok_getpos(p);
        if (is_tok(tok_next(tok_delims_std), "="))
            op = "===";
        else
            tok_setpos(p);
    }
    if (!(op == "|" || op == "&" || op == "-" || op == "in" || op == "==" || op == "==="))
        return err_msg(198);
    if (int rc = read_operand(b))
        return rc;
    if (int rc = nothing_follows(198))
        return rc;
    std::vector<word> wa = mac_words(a), wb = mac_words(b);
    // Pairs each word of A with at most one equal unmarked word of B.
    auto pair_a = [&]() {
        // Result by position in A. With A = a a b and B = a b c, the words of A come out paired,
        // unpaired, paired, because B has one a to give. The marks stay on wb, where the union
        // reads them afterwards.
        std::vector<bool> paired(wa.size(), false);
        for (std::size_t i = 0; i < wa.size(); ++i) {
            for (word& w : wb) {
                if (!w.mark && w.text == wa[i].text) {
                    w.mark = true;
                    paired[i] = true;
                    break;
                }
            }
        }
        return paired;
    };
    std::vector<const word*> sel;
    if (op == "|") {
        // The returned flags are not needed, just the marks left on B. With A = a b and B = b b c,
        // one b of B is used up and the union is a b b c.
        pair_a();
        for (const word& w : wa)
            sel.push_back(&w);
        for (const word& w : wb)
            if (!w.mark)
                sel.push_back(&w);
        // A union that does not fit stops with 920 before the result is set, where the other
        // operators shorten the list.
        if (int rc = join_words(sel, out, false, true))
            return rc;
    } else if (op == "&") {
        // Keeps the words of A in A's order, as often as B can match them: a a b with a b c gives
        // a b.
        const std::vector<bool> paired = pair_a();
        for (std::size_t i = 0; i < wa.size(); ++i)
            if (paired[i])
                sel.push_back(&wa[i]);
        join_words(sel, out, false, false);
    } else if (op == "-") {
        for (const word& w : wb) {
            // Searches from the end, so a word of B removes the last unmarked match in A. Taking a
            // from a b a c leaves a b c.
            for (std::size_t i = wa.size(); i-- > 0;) {
                if (!wa[i].mark && wa[i].text == w.text) {
                    wa[i].mark = true;
                    break;
                }
            }
        }
        for (const word& w : wa)
            if (!w.mark)
                sel.push_back(&w);
        join_words(sel, out, false, false);
    } else if (op == "in") {
        const std::vector<bool> paired = pair_a();
        // Repeats count: a a is not in a b, since the second a finds no partner. An empty A is in
        // every B, because all_of is true for an empty range.
        out = std::all_of(paired.begin(), paired.end(), [](bool x) { return x; }) ? "1" : "0";
    } else if (op == "==") {
        // Same words in the same order. Quoting and extra blanks between words make no difference.
        bool eq = wa.size() == wb.size();
        for (std::size_t i = 0; eq && i < wa.size(); ++i)
            eq = wa[i].text == wb[i].text;
        out = eq ? "1" : "0";
    } else {
        // Same words in whatever order, repeats included. With equal sizes and one partner per
        // word, pairing all of A also uses up all of B.
        bool eq = wa.size() == wb.size();
        if (eq) {
            const std::vector<bool> paired = pair_a();
            eq = std::all_of(paired.begin(), paired.end(), [](bool x) { return x; });
        }
        out = eq ? "1" : "0";
    }
    r.set(out);
    return 0;
}

// ---- B. word --------------------------------------------------------------------------

int fn_word(const result_buf& r)
{
    std::string t = tok_next(tok_delims_std);
    std::vector<char> buf(mac_macrolen() + 8);
    // The text to count follows directly, without the word of. Grouped tokens are read until an
    // empty one marks the end of the line.
    if (t == "count") {
        int n = 0;
        for (;;) {
            tok_next_grouped(buf.data(), buf.size(), tok_delims_blank, false);
            if (buf[0] == '\0')
                break;
            ++n;
        }
        r.set(std::to_string(n));
        return 0;
    }
    int k = 0;
    // The position must be an integer of at least 1; the first word is number 1.
    if (lex_isint(t.c_str()) != 0 || lex_atoi(t.c_str(), &k) != 0 || k < 1)
        return err_msg(198);
    if (!is_tok(tok_next(tok_delims_std), "of"))
        return err_msg(198);
    std::string result;
    // Reading stops at word k, so what comes after it is left unread. If the line ends before word
    // k, the result stays empty and no error is raised.
    for (int i = 1;; ++i) {
        tok_next_grouped(buf.data(), buf.size(), tok_delims_blank, false);
        if (buf[0] == '\0')
            break;
        if (i == k) {
            const char* start = tok_laststart();
            // A leading quote in buf is dropped just when the source text at the token's start
            // also began with a quote character, which marks the quote as a delimiter.
            const bool quoted = buf[0] == '"' && start && (start[0] == '"' || start[0] == '`');
            result = quoted ? buf.data() + 1 : buf.data();
            break;
        }
    }
    r.set(result);
    return 0;
}

// ---- C. label ---------------------------------------------------------------------------

int fn_label(const result_buf& r)
{
    // The label name comes either from the variable in parentheses or straight from the line. It
    // is empty when that variable has no value label attached.
    std::string lblname;
    std::string t = tok_next(tok_delims_std);
    if (t == "(") {
        int v = 0;
        if (int rc = read_variable(&v))
            return rc;
        if (!is_tok(tok_next(tok_delims_std), ")"))
            return err_msg(198);
        lblname = ds_vartab.lbl[v - 1];
    } else {
        if (int rc = lex_chkname(t.c_str(), true))
            return rc;
        lblname = t;
    }
    // An unattached or unknown label leaves table null. That is no error: the value itself is then
    // returned, or nothing under strict.
    const lbl_table* table = lblname.empty() ? nullptr : lbl_find(lblname.c_str());
    const std::string value = tok_next(tok_delims_nominus);
    if (value.empty())
        return err_msg(198);
    if (value == "maxlength") {
        if (int rc = nothing_follows(101))
            return rc;
        r.set(std::to_string(table ? lbl_maxtextlen(table) : 0));
        return 0;
    }
    // The default is the longest text that fits in a macro with its terminator, and a length given
    // on the line may not exceed it.
    int length = static_cast<int>(mac_macrolen()) - 1;
    bool strict = false;
    // Reads an optional length and then an optional comma with strict. If several lengths are
    // given, the last one counts.
    for (;;) {
        const std::string w = tok_next(tok_delims_std);
        if (w.empty())
            break;
        if (w == ",") {
            const std::string o = tok_next(tok_delims_std);
            if (!prs_isabbrev(o.c_str(), "strict", 1))
                return err_notallowed(o.c_str());
            strict = true;
            if (int rc = nothing_follows(101))
                return rc;
            break;
        }
        if (lex_isint(w.c_str()) != 0 || lex_atoi(w.c_str(), &length) != 0 || length < 0 ||
            length > static_cast<int>(mac_macrolen()) - 1)
            return err_msg(198);
    }
    // The value must be a number even when there is no table to look it up in.
    double v = 0;
    if (lex_atod(value.c_str(), &v, true) != 0)
        return err_msg(198);
    // A plain missing value skips the lookup and comes back as the dot itself, or as an empty text
    // under strict.
    if (value != "." && table) {
        std::vector<char> buf(mac_macrolen() + 8);
        if (lbl_valuetext(table, v, buf.data(), buf.size())) {
            std::string text = buf.data();
            // Cuts first and trims after, so a cut that falls behind a blank leaves none at the
            // end: very good cut to 5 gives very.
            if (text.size() > static_cast<std::size_t>(length))
                text.resize(static_cast<std::size_t>(length));
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            r.set(text);
            return 0;
        }
    }
    // Without label text the value is returned as typed, not reformatted from v. Under strict the
    // result is empty.
    r.set(strict ? std::string() : value);
    return 0;
}

// ---- F. subinstr ------------------------------------------------------------------------

int read_macname(std::string& stored)
{
    // Reads a macro reference, local name or global name, where either keyword may shrink to one
    // letter. The stored form goes back to the caller for use with mac_find, mac_get and mac_set.
    const std::string kind = tok_next(tok_delims_std);
    const bool local = prs_isabbrev(kind.c_str(), "local", 1);
    const bool global = !local && prs_isabbrev(kind.c_str(), "global", 1);
    if (!local && !global)
        return err_msg(198);
    const std::string name = tok_next(tok_delims_std);
    stored = local ? "_" + name : name;
    if (int rc = lex_chkname(stored.c_str(), true))
        return rc;
    // A global name with a leading underscore would land on the stored name of a local macro, so
    // it is refused.
    if (global && name[0] == '_')
        return err_msg(198);
    return 0;
}

// Expects the macro, the quoted text to find, the quoted replacement and then options. The edit is
// made on a copy: the source macro keeps its contents unless count() names that same macro.
int fn_subinstr(const result_buf& r)
{
    std::string stored;
    if (int rc = read_macname(stored))
        return rc;
    // Both strings must be quoted, and the opening quote left on the token by the tokenizer is
    // removed. This way a quoted empty replacement, which deletes the match, differs from a
    // missing argument.
    std::string from = tok_next(tok_delims_std);
    if (from.empty() || from[0] != '"')
        return err_msg(198);
    from = from.substr(1);
    std::string to = tok_next(tok_delims_std);
    if (to.empty() || to[0] != '"')
        return err_msg(198);
    to = to.substr(1);
    // An empty search text would match at every position, so it is refused before the loop.
    if (from.empty())
        return err_msg(198);
    bool all = false, wordmode = false;
    std::string count_stored;
    const char* t = tok_next(tok_delims_std);
    if (is_tok(t, ",")) {
        // Options may come in any order and may repeat; for count() the last macro named is the
        // one that is set.
        for (;;) {
            const std::string o = tok_next(tok_delims_std);
            if (o.empty())
                break;
            if (prs_isabbrev(o.c_str(), "all", 3))
                all = true;
            else if (prs_isabbrev(o.c_str(), "word", 1))
                wordmode = true;
            else if (prs_isabbrev(o.c_str(), "count", 1)) {
                if (!is_tok(tok_next(tok_delims_std), "("))
                    return err_msg(198);
                if (int rc = read_macname(count_stored))
                    return rc;
                if (!is_tok(tok_next(tok_delims_std), ")"))
                    return err_msg(198);
            } else {
                return err_notallowed(o.c_str());
            }
        }
    } else if (t[0]) {
        return err_msg(198);
    }
    mac_scratch_mark mark;  // gives the buffer back on every path
    char* line = mac_scratch_line();
    if (!line)
        return 9710;
    mac_get(stored.c_str(), line);
    // Works on a string of its own, since replacements can change the length.
    std::string text = line;
    const std::size_t macrolen = mac_macrolen();
    int count = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t at = text.find(from, pos);
        if (at == std::string::npos)
            break;
        if (wordmode) {
            // In word mode a match must be bounded by blanks or by the ends of the text. Other
            // punctuation does not end a word.
            const bool start_ok = at == 0 || text[at - 1] == ' ';
            const std::size_t e = at + from.size();
            const bool end_ok = e == text.size() || text[e] == ' ';
            if (!start_ok || !end_ok) {
                // Moves on by one character, not past the failed match, because a good match may
                // overlap it. Looking for a a in xa a a, the match at 1 fails on the x and the one
                // at 3 succeeds; skipping to 4 would miss it.
                pos = at + 1;
                continue;
            }
        }
        // Tests the length the text would have before changing it. On 1000 neither the result nor
        // the count macro is set.
        if (text.size() - from.size() + to.size() >= macrolen)
            return err_msg(1000);
        text.replace(at, from.size(), to);
        ++count;
        if (!all)
            break;
        // Continues behind the inserted text, so replacing a by aa does not match its own output
        // again.
        pos = at + to.size();
    }
    // The count is stored even when it is 0. If storing fails, the result is not written.
    if (!count_stored.empty()) {
        if (int rc = mac_set(count_stored.c_str(), std::to_string(count).c_str()))
            return rc;
    }
    r.set(text);
    return 0;
}

// ---- H. piece ---------------------------------------------------------------------------

int fn_piece(const result_buf& r)
{
    const int macrolen = static_cast<int>(mac_macrolen());
    int k = 0, width = 0;
    // Piece number and width are both read before either is checked. The number runs from 1 and
    // the width from 2, each up to macrolen.
    const std::string a = tok_next(tok_delims_std);
    const std::string b = tok_next(tok_delims_std);
    if (lex_isint(a.c_str()) != 0 || lex_atoi(a.c_str(), &k) != 0 || k < 1 || k > macrolen)
        return err_msg(198);
    if (lex_isint(b.c_str()) != 0 || lex_atoi(b.c_str(), &width) != 0 || width < 2 || width > macrolen)
        return err_msg(198);
    if (!is_tok(tok_next(tok_delims_std), "of"))
        return err_msg(198);
    const char* t = tok_next(tok_delims_std);
    if (t[0] != '"' || tok_quoted_span(tok_laststart(), nullptr, nullptr, nullptr) != 0)
        return err_msg(198);
    const std::string text = t + 1;
    // Breaking is the default, so the break option just restates it. The flag is inverted on the
    // way into tab_textpiece.
    bool brk = true;
    const char* c = tok_next(tok_delims_std);
    if (is_tok(c, ",")) {
        const std::string o = tok_next(tok_delims_std);
        if (prs_isabbrev(o.c_str(), "break", 1))
            brk = true;
        else if (prs_isabbrev(o.c_str(), "nobreak", 3))
            brk = false;
        else
            return err_notallowed(o.c_str());
    } else if (c[0]) {
        return err_msg(198);
    }
    std::vector<char> buf(mac_macrolen() + 8, '\0');
    tab_textpiece(buf.data(), buf.size(), k, width, text.c_str(), !brk);
    r.set(buf.data());
    return 0;
}

// ---- I. dir --------------------------------------------------------------------------------

int fn_dir(const result_buf& r)
{
    // Directory and pattern may be quoted or bare; a quoted token still carries its opening quote,
    // which is removed here.
    auto unq = [](const char* t) { return std::string(t[0] == '"' ? t + 1 : t); };
    const std::string dir = unq(tok_next(tok_delims_file));
    const std::string kind = tok_next(tok_delims_std);
    const std::string pattern = unq(tok_next(tok_delims_file));
    if (dir.size() >= 499 || pattern.size() >= 499)
        return err_msg(198);
    // The codes 1 and 2 double as the kind filter for fio_readdir. For other there is no single
    // filter, so the loop reads with -1 and drops kinds 1 and 2 itself.
    int k = 0;
    if (prs_isabbrev(kind.c_str(), "files", 4))
        k = 1;
    else if (prs_isabbrev(kind.c_str(), "dirs", 3))
        k = 2;
    else if (kind == "other")
        k = 3;
    else
        return err_msg(198);
    // By default a list that does not fit is an error; with nofail the names gathered so far are
    // returned.
    bool fail = true;
    const char* c = tok_next(tok_delims_std);
    if (is_tok(c, ",")) {
        const std::string o = tok_next(tok_delims_std);
        if (prs_isabbrev(o.c_str(), "fail", 4))
            fail = true;
        else if (prs_isabbrev(o.c_str(), "nofail", 6))
            fail = false;
        else
            return err_notallowed(o.c_str());
    } else if (c[0]) {
        return err_msg(198);
    }
    // Opened after the whole line has been parsed, so the syntax errors above have no handle to
    // close.
    fio_dirlist h;
    if (fio_opendir(&h, dir.c_str()) != 0) {
        err_print(("directory " + dir + " not found").c_str());
        return 601;
    }
    std::string out;
    const std::size_t macrolen = mac_macrolen();
    fio_dirent e;
    while (!fio_readdir(&h, k == 3 ? -1 : k, &e)) {
        if (k == 3 && (e.kind == 1 || e.kind == 2))
            continue;
        const std::size_t nl = std::strlen(e.name);
        if (!prs_wildmatch(pattern.data(), pattern.size(), e.name, nl))
            continue;
        const bool dq = std::strchr(e.name, '"') != nullptr;
        // Names are quoted so that one with blanks remains a single word when the list is split
        // again. A name that holds a double quote needs compound quotes.
        const std::string item = dq ? "`\"" + std::string(e.name) + "\"'" : "\"" + std::string(e.name) + "\"";
        if (out.size() + item.size() + 1 >= macrolen) {
            if (fail) {
                // This return bypasses the close after the loop, so the handle is released here.
                fio_closedir(&h);
                err_print("too many filenames");
                return 134;
            }
            break;
        }
        if (!out.empty())
            out += ' ';
        out += item;
    }
    fio_closedir(&h);
    r.set(out);
    return 0;
}

// ---- N. permname ----------------------------------------------------------------------------

bool name_taken(const std::string& n)
{
    if (var_find(n.c_str()))
        return true;
    // With abbreviation on, a name that begins an existing variable's name is taken as well: inc
    // is unavailable while income exists, since it could be read as short for it.
    if (!settings.varabbrev)
        return false;
    for (int v = 1; v <= ds_nvar(); ++v)
        if (std::strncmp(var_name(v), n.c_str(), n.size()) == 0)
            return true;
    return false;
}

// Returns the suggested name if it is free, otherwise the name with the lowest number appended
// that makes it free. No variable is created, so a second call before the name is used can give
// the same answer.
int fn_permname(const result_buf& r)
{
    std::string sugg = tok_next(tok_delims_std);
    if (sugg.size() > 32)
        sugg.resize(32);
    int length = 32;
    const char* c = tok_next(tok_delims_std);
    if (is_tok(c, ",")) {
        const std::string o = tok_next(tok_delims_std);
        if (!prs_isabbrev(o.c_str(), "length", 1))
            return err_notallowed(o.c_str());
        if (!is_tok(tok_next(tok_delims_std), "("))
            return err_msg(198);
        const std::string num = tok_next(tok_delims_std);
        if (lex_isint(num.c_str()) != 0 || lex_atoi(num.c_str(), &length) != 0)
            return err_msg(198);
        if (!is_tok(tok_next(tok_delims_std), ")"))
            return err_msg(198);
        if (int rc = prs_check_irange("length", length, 8, 32))
            return rc;
    } else if (c[0]) {
        return err_msg(198);
    }
    // The name is checked and tried after shortening, since the shortened form is what may be
    // returned.
    std::string base = sugg.substr(0, static_cast<std::size_t>(length));
    if (int rc = lex_chkname(base.c_str(), true))
        return rc;
    if (!name_taken(base)) {
        r.set(base);
        return 0;
    }
    for (int j = 1; j < 100000; ++j) {
        const std::string digits = std::to_string(j);
        if (digits.size() >= static_cast<std::size_t>(length))
            return 110;
        // Shortens the base to make room for the digits. With length 8, interest becomes interes1
        // for j = 1 and intere10 for j = 10.
        const std::size_t keep = std::min(base.size(), static_cast<std::size_t>(length) - digits.size());
        if (keep == 0)
            return 110;
        const std::string cand = base.substr(0, keep) + digits;
        if (!name_taken(cand)) {
            r.set(cand);
            return 0;
        }
    }
    // Reached when the numbers up to 99999 have been tried without finding a free name.
    return 110;
}

// ---- P. all ---------------------------------------------------------------------------------

int fn_all(const result_buf& r)
{
    std::string w = tok_next(tok_delims_std);
    int mode = 0;  // 1 numeric scalars, 2 string scalars
    // Below version 820 these two words are not recognised as qualifiers, so they fall through to
    // the type test and give 198.
    if ((w == "numeric" || w == "string") && interp_state.version >= 820) {
        mode = w == "numeric" ? 1 : 2;
        w = tok_next(tok_delims_std);
        if (w != "scalars")
            return err_msg(198);
    }
    int ns = 0;
    if (w == "globals")
        ns = NOBJ_GLOBAL;
    else if (w == "scalars")
        ns = NOBJ_SCALAR;
    else if (w == "matrices")
        ns = NOBJ_MATRIX;
    else
        return err_msg(198);
    std::string pattern;
    const char* t = tok_next(tok_delims_std);
    if (t[0]) {
        if (t[0] != '"')
            return err_msg(198);
        // An omitted pattern and an empty quoted one both leave this string empty, which lists
        // names without filtering.
        pattern = t + 1;
        if (pattern.size() >= 82)
            return err_msg(198);
        if (int rc = nothing_follows(198))
            return rc;
    }
    std::string out;
    const std::size_t macrolen = mac_macrolen();
    char name[40] = {};
    int len = 0;
    // A null position starts the walk; later calls pass the previous entry. Each step fills in
    // name and len.
    for (void* p = nobj_next(nullptr, name, ns, &len); p; p = nobj_next(p, name, ns, &len)) {
        // The stored length tells the two scalar types apart: 0 is treated as numeric, anything
        // else as string.
        if (mode == 1 && len != 0)
            continue;
        if (mode == 2 && len == 0)
            continue;
        const std::size_t nl = std::strlen(name);
        if (!pattern.empty() && !prs_wildmatch(pattern.data(), pattern.size(), name, nl))
            continue;
        if (out.size() + nl + 1 > macrolen)
            break;
        if (!out.empty())
            out += ' ';
        out += name;
    }
    r.set(out);
    return 0;
}

// ---- the rest ----------------------------------------------------------------------------------

int fn_sortedby(const result_buf& r)
{
    if (int rc = nothing_follows(198))
        return rc;
    std::string out;
    const std::size_t macrolen = mac_macrolen();
    // The sort list holds variable numbers and ends at a 0 entry, or at maxmaxvar if it is full. A
    // null list means the data are not sorted and gives an empty result.
    for (int i = 0; ds_vartab.srt && i < ds_vartab.maxmaxvar && ds_vartab.srt[i]; ++i) {
        const char* n = var_name(ds_vartab.srt[i]);
        if (out.size() + std::strlen(n) + 1 >= macrolen)
            break;
        if (!out.empty())
            out += ' ';
        out += n;
    }
    r.set(out);
    return 0;
}

// Lists the names of stored results. mac_xfn passes the result class, and the word in parentheses
// selects the kind, which is handed to res_names as a number.
int fn_results(const result_buf& r, int cls)
{
    if (!is_tok(tok_next(tok_delims_std), "("))
        return err_msg(198);
    const std::string w = tok_next(tok_delims_std);
    int kind = -1;
    if (w == "scalars")
        kind = 0;
    else if (w == "macros")
        kind = 1;
    else if (w == "matrices")
        kind = 2;
    else if (w == "functions")
        kind = 3;
    if (kind < 0 || !is_tok(tok_next(tok_delims_std), ")"))
        return err_msg(198);
    if (int rc = nothing_follows(198))
        return rc;
    // res_names is given no size, so the buffer is made large enough for a whole macro before the
    // call.
    std::vector<char> buf(mac_macrolen() + 8, '\0');
    if (int rc = res_names(cls, kind, buf.data()))
        return rc;
    r.set(buf.data());
    return 0;
}

int fn_length(const result_buf& r)
{
    std::string stored;
    if (int rc = read_macname(stored))
        return rc;
    if (int rc = nothing_follows(198))
        return rc;
    const char* t = mac_find(stored.c_str());
    // Counts bytes, not characters, and gives 0 for an undefined macro.
    r.set(std::to_string(t ? std::strlen(t) : 0));
    return 0;
}

int fn_tsnorm(const result_buf& r)
{
    const std::string text = tok_next(tok_delims_std);
    // With no argument the result is the empty text that mac_xfn put into the buffer at the start.
    if (text.empty())
        return 0;
    bool varname = false;
    const char* c = tok_next(tok_delims_std);
    if (is_tok(c, ",")) {
        const std::string o = tok_next(tok_delims_std);
        // The minimum of 7 letters is the full word, so varname cannot be shortened.
        if (!prs_isabbrev(o.c_str(), "varname", 7))
            return err_notallowed(o.c_str());
        varname = true;
    } else if (c[0]) {
        return err_msg(198);
    }
    if (!varname) {
        // Without the option the whole text is parsed as time-series operators and written back
        // from the parsed record.
        prs_tsop rec;
        if (int rc = prs_tsop_parse(rec, text.c_str()))
            return rc;
        r.set(prs_tsop_text(&rec, false));
        return 0;
    }
    char ops[256] = {}, name[64] = {};
    if (int rc = prs_tsvar_split(ops, sizeof ops, name, sizeof name, text.c_str()))
        return rc;
    // The dot is added just when there are operators: L and gnp give L.gnp, while a bare gnp stays
    // as it is.
    r.set(ops[0] ? std::string(ops) + "." + name : std::string(name));
    return 0;
}

int fn_constraint(const result_buf& r)
{
    const std::string w = tok_next(tok_delims_std);
    if (w == "dir") {
        if (int rc = nothing_follows(198))
            return rc;
        // Constraints are stored under names, so their numbers are collected and sorted as
        // integers, which puts 2 before 10. Entries that do not convert to a number are left out.
        std::vector<int> nums;
        char name[40] = {};
        int len = 0;
        for (void* p = nobj_next(nullptr, name, NOBJ_CONSTRAINT, &len); p;
             p = nobj_next(p, name, NOBJ_CONSTRAINT, &len)) {
            int n = 0;
            if (lex_atoi(name, &n) == 0)
                nums.push_back(n);
        }
        std::sort(nums.begin(), nums.end());
        std::string out;
        for (int n : nums) {
            const std::string s = std::to_string(n);
            if (out.size() + s.size() + 1 >= mac_macrolen())
                break;
            if (!out.empty())
                out += ' ';
            out += s;
        }
        r.set(out);
        return 0;
    }
    int n = 0;
    // The explicit test for a minus sign is needed because a negative integer would otherwise pass
    // as a valid constraint number.
    if (lex_isint(w.c_str()) != 0 || w[0] == '-' || lex_atoi(w.c_str(), &n) != 0)
        return err_msg(198);
    if (int rc = nothing_follows(198))
        return rc;
    int len = 0;
    // The key is rebuilt from the integer rather than taken from the typed word. An undefined
    // constraint gives an empty result.
    const char* t = static_cast<const char*>(nobj_find(std::to_string(n).c_str(), NOBJ_CONSTRAINT, &len));
    r.set(t ? t : "");
    return 0;
}

int fn_sysdir(const result_buf& r)
{
    std::string name = tok_next(tok_delims_file);
    if (!name.empty() && name[0] == '"')
        name = name.substr(1);
    if (int rc = nothing_follows(198))
        return rc;
    char out[PATH_BUFSIZE + 8] = {};
    prog_sysdir_expand(name.c_str(), out, sizeof out);
    std::string d = out;
    // Changes just a final backslash to a slash; separators further inside the path are left as
    // they come.
    if (!d.empty() && d.back() == '\\')
        d.back() = '/';
    r.set(d);
    return 0;
}

}  // namespace

// Reads the function word, runs the matching function and returns 0 or an error code. Tests run
// from top to bottom and the first match wins, so a new function's minimum abbreviation must not
// be caught by an earlier one. Words compared with == must be given in full.
int mac_xfn(char* out, std::size_t size)
{
    // Cleared first so that functions which return without setting a result leave an empty text.
    if (size)
        out[0] = '\0';
    const result_buf r{out, size};
    const std::string w = tok_next(tok_delims_std);
    const char* s = w.c_str();
    auto ab = [&](const char* name, int min) { return prs_isabbrev(s, name, min); };

    if (ab("type", 1))
        return fn_varprop(r, 0);
    if (ab("format", 1))
        return fn_varprop(r, 1);
    if (ab("value", 3) || ab("variable", 3)) {
        const std::string l = tok_next(tok_delims_std);
        if (!prs_isabbrev(l.c_str(), "label", 1))
            return err_notallowed(l.c_str());
        // Both words share the label keyword that was just read, so the function word is tested
        // again to choose between the value label's name and the variable label's text.
        return fn_varprop(r, ab("value", 3) ? 2 : 3);
    }
    if (ab("environment", 3)) {
        const std::string name = tok_next(tok_delims_std);
        if (name.empty())
            return err_msg(198);
        if (int rc = nothing_follows(101))
            return rc;
        const char* v = plat_getenv(name.c_str());
        r.set(v ? v : "");
        return 0;
    }
    if (ab("tempvar", 5)) {
        if (int rc = nothing_follows(198))
            return rc;
        char name[16] = {};
        tmp_newvarname(name);
        r.set(name);
        return 0;
    }
    if (ab("tempfile", 5)) {
        if (int rc = nothing_follows(198))
            return rc;
        char name[PATH_BUFSIZE + 16] = {};
        tmp_newname(name, sizeof name);
        r.set(name);
        return 0;
    }
    {
        // rownames colnames roweq coleq rowfullnames colfullnames
        struct stripefn {
            const char* name;
            // For dim, 0 is rows and 1 is columns. For part, 0 is the equation, 1 the name and 2
            // the full name.
            int dim, part;
        };
        static const stripefn stripefns[] = {
            {"rownames", 0, 1}, {"colnames", 1, 1},     {"roweq", 0, 0},
            {"coleq", 1, 0},    {"rowfullnames", 0, 2}, {"colfullnames", 1, 2},
        };
        // Four letters are the least that separate these words: rown, rowe and rowf share their
        // first three.
        for (const stripefn& f : stripefns)
            if (ab(f.name, 4))
                return mat_macnames(out, size, f.dim, f.part);
    }
    if (ab("sortedby", 4))
        return fn_sortedby(r);
    if (ab("display", 2)) {
        std::string text;
        if (int rc = cmd_display_to(&text))
            return rc;
        r.set(text);
        return 0;
    }
    if (ab("word", 4))
        return fn_word(r);
    if (ab("char", 4)) {
        // ds_charmacro receives no size either, so the buffer is sized for a whole macro.
        std::vector<char> buf(mac_macrolen() + 8, '\0');
        if (int rc = ds_charmacro(buf.data()))
            return rc;
        r.set(buf.data());
        return 0;
    }
    if (ab("label", 3))
        return fn_label(r);
    // The minimum lengths keep the three apart: regex selects the match, while regexr and regexs
    // need their sixth letter. One handler serves them, told by its first argument which is meant.
    if (ab("regexmatch", 5))
        return mac_xfn_regex(0, out, size);
    if (ab("regexreplace", 6))
        return mac_xfn_regex(1, out, size);
    if (ab("regexsubexp", 6))
        return mac_xfn_regex(2, out, size);
    if (ab("list", 4))
        return fn_list(r);
    if (ab("set", 3))
        return mac_xfn_set(out, size);
    if (ab("log", 3))
        return mac_xfn_log(out, size);
    if (ab("subinstr", 8))
        return fn_subinstr(r);
    if (ab("sysdir", 6))
        return fn_sysdir(r);
    if (w == "piece")
        return fn_piece(r);
    if (w == "data") {
        const std::string l = tok_next(tok_delims_std);
        if (!prs_isabbrev(l.c_str(), "label", 1))
            return err_notallowed(l.c_str());
        if (int rc = nothing_follows(198))
            return rc;
        r.set(ds_obsarea.datalabel);
        return 0;
    }
    if (w == "dir")
        return fn_dir(r);
    if (w == "_length") {
        // Printed width of the text: the character widths (hundredths of a
        // column) after character entities are expanded, times 1.05.
        const char* t = tok_next(tok_delims_std);
        const std::string text = t[0] == '"' ? t + 1 : t;
        if (int rc = nothing_follows(198))
            return rc;
        // A measured width of 200 becomes 200 * 1.05 / 100 = 2.1. Empty text is not measured and
        // counts as 0.
        r.set(nfmt_bare("%18.0g", text.empty() ? 0.0 : qtx_textwidth(text.c_str()) * 1.05 / 100, true));
        return 0;
    }
    if (w == "pwd") {
        std::string cwd;
        win_getcwd(cwd);
        // Removes trailing slashes but leaves the last character alone, so the root directory
        // stays a single slash.
        while (cwd.size() > 1 && cwd.back() == '/')
            cwd.pop_back();
        r.set(cwd);
        return 0;
    }
    if (w == "dirsep") {
        r.set("/");
        return 0;
    }
    if (w == "tsnorm")
        return fn_tsnorm(r);
    if (w == "e")
        return fn_results(r, RES_CLASS_E);
    if (w == "r")
        return fn_results(r, RES_CLASS_R);
    if (w == "s")
        return fn_results(r, RES_CLASS_S);
    if (w == "length")
        return fn_length(r);
    if (w == "permname")
        return fn_permname(r);
    if (w == "constraint")
        return fn_constraint(r);
    if (w == "all")
        return fn_all(r);
    // The hook may be unset. The word serset is then rejected like an unknown function.
    if (w == "serset" && ser_hooks.macrofn)
        return ser_hooks.macrofn(out, size);
    return err_notallowed(s);
}
