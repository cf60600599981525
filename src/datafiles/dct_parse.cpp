// The two grammars of fixed-format input: dictionary files (.dct) read by
// `infile using`, and the column specifications of `infix`, given on the
// command line or in an infix dictionary file.
#include <algorithm>
#include <cstring>
#include <string>

#include "zanto/data/dataset.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/data/varlabels.h"
#include "dct_private.h"
#include "text_private.h"

namespace {


// Reads the two dictionary grammars into one form, a dct_spec with an entry per variable. Both
// parsers draw words from dct_tokens, which fetches further records as needed, and both end in
// finish_spec, which orders the entries and opens a separately named data file. Variables are
// added to the dataset while the text is being read, so an entry refers to its variable by number,
// and an error part way returns with the earlier ones already added. Columns are given from 1 in
// the text but kept from 0 in the entries.
constexpr int ERR_DICT = 614;      // dictionary invalid
constexpr int ERR_EARLYEND = 612;  // unexpected end of file
constexpr int ERR_NODICT = 613;    // file does not contain dictionary

bool is(const char* t, const char* w) { return std::strcmp(t, w) == 0; }

// The tokens of a dictionary: records are read as the current one runs out;
// on the command line the line's end is the end.
struct dct_tokens {
    // Held by reference, so the reader stands just behind the last record used when parsing ends.
    dct_reader& r;
    bool echo;
    // Stays set once the input runs out. The parsers test it after next, because an empty word
    // alone does not tell the end of the file from other cases.
    bool eof = false;

    const char* next(const char* delims = tok_delims_std)
    {
        // An empty word means the current record is used up, so another is read; blank records are
        // passed over this way. A command line has no further records, and its empty word is
        // returned as the end.
        for (;;) {
            const char* t = tok_next(delims);
            if (t[0] != '\0' || r.from_cmdline || eof)
                return t;
            if (dct_readrec(r, 0, echo)) {
                eof = true;
                // Starts the tokenizer on empty text, so the word returned at the end of the file
                // is empty and not left over from the last record.
                tok_begin("");
                return tok_next(delims);
            }
        }
    }
    void unget() { tok_unget(); }
    // A comment: the rest of the current record is ignored.
    void skip_line() { tok_begin(""); }
};

// "%s not allowed" and code.
int not_allowed(const std::string& text, int code) { return out_errline(text + " not allowed\n", code); }

// An integer token within [low, high]: 0, or ERR_DICT after the message.
int bounded(const char* t, int low, int high, int* out)
{
    // Nothing is stored in out unless the number is valid and within the limits.
    int v = 0;
    if (lex_atoi(t, &v) != 0 || v < low || v > high)
        return not_allowed(t, ERR_DICT);
    *out = v;
    return 0;
}

// The "(#)" of an item; the parentheses may be left out (the number is then 1).
int paren_number(dct_tokens& tk, int low, int high, int* out)
{
    // _skip(3) gives 3. With _skip followed by a name, the name is pushed back for the caller and
    // the number is 1.
    const char* t = tk.next();
    if (tk.eof)
        return ERR_EARLYEND;
    if (!is(t, "(")) {
        tk.unget();
        *out = 1;
        return 0;
    }
    const std::string num = tk.next();
    if (tk.eof)
        return ERR_EARLYEND;
    if (int rc = bounded(num.c_str(), low, high, out))
        return rc;
    t = tk.next();
    if (tk.eof)
        return ERR_EARLYEND;
    return is(t, ")") ? 0 : ERR_DICT;
}

// An input format: w, w.d or a letter alone, then e, f, g or s.
int parse_format(const std::string& f, dct_entry& e)
{
    // 8.2f gives width 8 and 2 decimals, 10s gives width 10, and a letter alone leaves the width
    // at 0, meaning none was stated. The entry is changed only if the whole format is valid.
    if (f.empty())
        return RC_BADFORMAT;
    const char last = f.back();
    char letter;
    // The three numeric letters are stored as one, so whoever reads the entry has only f and s to
    // tell apart.
    if (last == 'e' || last == 'f' || last == 'g')
        letter = 'f';
    else if (last == 's')
        letter = 's';
    else
        return RC_BADFORMAT;
    const std::string body = f.substr(0, f.size() - 1);
    int w = 0, d = 0;
    if (!body.empty()) {
        const std::size_t dot = body.find('.');
        // Without a dot the position is npos, and substr then takes the whole body as the width.
        const std::string wt = body.substr(0, dot);
        const int wmax = letter == 's' ? 127 : 30;
        if (lex_isint(wt.c_str()) != 0 || lex_atoi(wt.c_str(), &w) != 0 || w < 1 || w > wmax)
            return not_allowed(wt, RC_BADFORMAT);
        if (dot != std::string::npos) {
            const std::string dt = body.substr(dot + 1);
            // Strings have no decimals, and a number needs fewer decimals than its width: 8.7f
            // passes and 8.8f does not.
            if (letter == 's' || lex_isint(dt.c_str()) != 0 || lex_atoi(dt.c_str(), &d) != 0 || d < 0 || d > w - 1)
                return not_allowed(dt, RC_BADFORMAT);
        }
    }
    e.width = w;
    e.decimals = d;
    e.letter = letter;
    return 0;
}

// A file name token of a dictionary's "using": quotes removed.
int data_file_name(dct_tokens& tk, dct_spec& s)
{
    const char* t = tk.next(tok_delims_file);
    if (tk.eof || t[0] == '\0')
        return ERR_EARLYEND;
    // A quoted token still begins with its opening quote, so just that one character is taken off.
    std::string name = t[0] == '"' ? std::string(t + 1) : std::string(t);
    if (name.empty())
        return ERR_EARLYEND;
    if (name.size() > 499)
        name.resize(499);
    s.datafile = name;
    return 0;
}

// The rest of a dictionary's first words after "dictionary": an optional
// `using` data file and the opening brace.
int dictionary_open(dct_tokens& tk, dct_spec& s)
{
    // Expects the word after dictionary to be the brace or using. The end of the input is tested
    // before the brace, so a dictionary cut short is reported as an early end and not as invalid.
    const char* t = tk.next();
    if (is(t, "using")) {
        if (int rc = data_file_name(tk, s))
            return rc;
        t = tk.next();
    }
    if (tk.eof)
        return ERR_EARLYEND;
    return is(t, "{") ? 0 : ERR_DICT;
}

// One variable specification of a .dct file, the current token first.
int dct_variable(dct_tokens& tk, dct_spec& s, const char* first, int line, int& column, int& skip)
{
    // Copied because the tokenizer is called again below while the word is still needed.
    std::string t = first;
    int type = DS_FLOAT;
    const int code = var_typecode(t.c_str());
    // A string type longer than DS_STRUSER is not accepted as a type, so the word is then tried as
    // the variable's name.
    if (code != 0 && (ds_isnumtype(code) || code <= DS_STRUSER)) {
        type = code;
        t = tk.next();
        if (tk.eof)
            return ERR_EARLYEND;
    }
    if (t.size() > 32 || t == "_all")
        return not_allowed(t, ERR_DICT);
    if (var_add(t.c_str(), type) != 0)
        return ERR_DICT;
    // A new variable goes in last, so the number of variables is also its number, counted from 1.
    const int v = ds_nvar();
    dct_entry e;
    e.line = line;
    // The position gathered so far belongs to this variable alone and is then reset. In
    // _column(10) a b, a is given column 9 and b gets -1, which states no column of its own.
    e.column = column;
    e.skip = skip;
    e.var = v;
    column = -1;
    skip = 0;

    // The optional parts must come in this order: a colon with a value label name, a percent sign
    // with a format, and a quoted variable label.
    std::string n = tk.next();
    if (n == ":") {
        const std::string lbl = tk.next();
        if (tk.eof)
            return ERR_EARLYEND;
        // A value label can be attached only to a numeric variable.
        if (ds_isstrtype(type)) {
            err_msg(181);
            return ERR_DICT;
        }
        if (lbl.size() > 32 || lex_chkname(lbl.c_str(), false) != 0)
            return not_allowed(lbl, ERR_DICT);
        lex_copyn(ds_vartab.lbl[v - 1], lbl.c_str(), 33);
        n = tk.next();
    }
    if (n == "%") {
        const std::string f = tk.next();
        if (tk.eof)
            return ERR_EARLYEND;
        if (int rc = parse_format(f, e))
            return rc;
        n = tk.next();
    }
    if (!n.empty() && n[0] == '"') {
        std::string label = n.substr(1);
        if (label.size() > 80)
            label.resize(80);
        var_setlabel(v, label.c_str());
    } else if (!tk.eof) {
        // The word is none of the optional parts, so it starts the next item and is given back to
        // the main loop.
        tk.unget();
    }
    s.entries.push_back(e);
    return 0;
}

// The steps after the closing brace, shared by both grammars.
int finish_spec(dct_reader& r, dct_spec& s)
{
    if (s.entries.empty())
        return ERR_DICT;
    int maxline = 1;
    for (const dct_entry& e : s.entries)
        maxline = std::max(maxline, e.line);
    // A stated number of lines per observation may exceed the highest line in use but not fall
    // below it; without one, the highest line decides.
    if (s.lines > 0 && s.lines < maxline)
        return ERR_DICT;
    s.nlines = s.lines > 0 ? s.lines : maxline;
    // Has to be stable: a variable without a column of its own depends on its place after the one
    // before it on the same line.
    std::stable_sort(s.entries.begin(), s.entries.end(),
                     [](const dct_entry& a, const dct_entry& b) { return a.line < b.line; });
    if (!s.datafile.empty()) {
        // The data come from the named file, not from the dictionary's rest.
        r.close();
        // The reader still holds the buffer and position of the dictionary. They are reset so that
        // nothing left of it is read as data.
        r.end = false;
        r.fill = r.rpos = 0;
        r.held = DCT_END;
        // A file that fails to open is not an error here: its name goes into failed_name and 0 is
        // returned, so callers have to look at that field.
        if (r.open(s.datafile.c_str(), true) != 0)
            r.failed_name = s.datafile;
    }
    return 0;
}

// ---- infix --------------------------------------------------------------------

bool is_number(const char* t) { return t[0] != '\0' && lex_isint(t) == 0 && t[0] != '+' && t[0] != '-'; }

// One variable group of infix, its first token t.
int infix_group(dct_tokens& tk, dct_spec& s, std::string t, int line)
{
    // A group is a type, one or more names and a column range shared out among them.
    int named = 0;  // storage type named (0 none)
    bool strgroup = false;
    // str alone fixes only the kind; its length comes from the number of columns.
    if (t == "str") {
        strgroup = true;
        t = tk.next();
    } else if (const int code = var_typecode(t.c_str()); code != 0 && (ds_isnumtype(code) || code <= DS_STRUSER)) {
        named = code;
        strgroup = ds_isstrtype(code);
        t = tk.next();
    }
    std::vector<std::string> names;
    // Names run up to the first unsigned number, which begins the columns. One word is read ahead
    // to see whether a dash makes a range.
    while (!is_number(t.c_str())) {
        if (t.empty() || t[0] == '"' || lex_chkname(t.c_str(), false) != 0)
            return ERR_DICT;
        const std::string n2 = tk.next();
        if (n2 == "-") {
            const std::string last = tk.next();
            std::string s1, s2;
            long a = 0, b = 0;
            // Both ends need the same stem and rising numbers: x1-x3 stands for x1, x2 and x3,
            // while x3-x1 and x1-y3 are refused.
            if (!lex_stemnumber(t, s1, a) || !lex_stemnumber(last, s2, b) || s1 != s2 || a > b)
                return ERR_DICT;
            for (long k = a; k <= b; ++k)
                names.push_back(s1 + std::to_string(k));
            t = tk.next();
        } else {
            names.push_back(t);
            t = n2;
        }
    }
    if (names.empty())
        return ERR_DICT;
    int first = 0, last = 0;
    int n = 0;
    if (lex_atoi(t.c_str(), &n) != 0)
        return ERR_DICT;
    const std::string after = tk.next();
    if (after == ":") {
        // In 2:5-8 the first number turns out to be a line. It changes only this group, because
        // line was passed by value.
        if (n < 1 || n > DCT_MAXLINE)
            return ERR_DICT;
        line = n;
        t = tk.next();
        if (!is_number(t.c_str()) || lex_atoi(t.c_str(), &first) != 0)
            return ERR_DICT;
    } else {
        tk.unget();
        first = n;
    }
    if (first < 1 || first > DCT_MAXCOLUMN)
        return ERR_DICT;
    // A single column is a range that ends where it starts.
    last = first;
    if (tk.next() == std::string("-")) {
        const std::string lt = tk.next();
        if (!is_number(lt.c_str()) || lex_atoi(lt.c_str(), &last) != 0 || last < first || last > DCT_MAXCOLUMN)
            return ERR_DICT;
    } else {
        tk.unget();
    }
    const int total = last - first + 1;
    const int count = int(names.size());
    // The columns must divide evenly. Three names over columns 1-6 get 2 each, starting at 0, 2
    // and 4 in the entries; over 1-7 they are refused.
    if (total % count != 0)
        return ERR_DICT;
    const int w = total / count;
    int type;
    if (strgroup)
        type = (named != 0 && w == 1) ? named : std::min(w, DS_STRUSER);
    else if (w == 1)
        type = DS_BYTE;
    else
        type = named != 0 ? named : DS_FLOAT;
    for (int k = 0; k < count; ++k) {
        if (var_add(names[std::size_t(k)].c_str(), type) != 0)
            return ERR_DICT;
        dct_entry e;
        e.line = line;
        e.column = first - 1 + k * w;
        e.width = w;
        e.letter = strgroup ? 's' : 'f';
        e.var = ds_nvar();
        s.entries.push_back(e);
    }
    return 0;
}

}  // namespace

// Reads the heading, then items up to the closing brace. Position items only change the running
// line, column and skip, and the next variable takes those values with it.
int dct_parse(dct_reader& r, dct_spec& s, bool echo)
{
    dct_tokens tk{r, echo};
    tok_begin("");  // the first record is read at the first token
    const char* t = tk.next();
    if (tk.eof)
        return ERR_EARLYEND;
    if (is(t, "infile"))
        t = tk.next();
    if (!is(t, "dictionary"))
        return tk.eof ? ERR_EARLYEND : ERR_NODICT;
    if (int rc = dictionary_open(tk, s))
        return rc;

    // A column of -1 means that none has been stated.
    int line = 1, column = -1, skip = 0;
    bool had_lrecl = false, had_lines = false, had_first = false;
    for (;;) {
        const std::string w = tk.next();
        if (tk.eof)
            return ERR_EARLYEND;
        if (w == "}")
            break;
        int n = 0;
        if (w == "_lrecl") {
            if (had_lrecl)
                return ERR_DICT;
            had_lrecl = true;
            if (int rc = paren_number(tk, 1, DCT_MAXLRECL, &n))
                return rc;
            s.lrecl = n;
        } else if (w == "_lines") {
            if (had_lines)
                return ERR_DICT;
            had_lines = true;
            if (int rc = paren_number(tk, 1, DCT_MAXLINE, &n))
                return rc;
            s.lines = n;
        } else if (prs_isabbrev(w.c_str(), "_firstlineoffile", 6)) {
            if (had_first)
                return ERR_DICT;
            had_first = true;
            if (int rc = paren_number(tk, 1, DCT_MAXLINE, &n))
                return rc;
            // The number names the first line to read, so _firstlineoffile(3) skips 2.
            s.firstskip = n - 1;
        } else if (w == "_line") {
            if (int rc = paren_number(tk, 1, DCT_MAXLINE, &n))
                return rc;
            line = n;
            // On another line the earlier column and skip mean nothing, so both are dropped.
            column = -1;
            skip = 0;
        } else if (w == "_newline") {
            if (int rc = paren_number(tk, 1, DCT_MAXLINE, &n))
                return rc;
            // Both numbers are within DCT_MAXLINE by now, but their sum may not be.
            if (line + n > DCT_MAXLINE)
                return not_allowed(std::to_string(n), ERR_DICT);
            line += n;
            column = -1;
            skip = 0;
        } else if (w == "_column") {
            if (int rc = paren_number(tk, 1, DCT_MAXCOLUMN, &n))
                return rc;
            column = n - 1;
            // An absolute column cancels skips given before it, while a skip after it is kept and
            // added to.
            skip = 0;
        } else if (w == "_skip") {
            if (int rc = paren_number(tk, 1, DCT_MAXCOLUMN, &n))
                return rc;
            // Skips add up: _skip(2) _skip(3) moves the next variable by 5.
            skip += n;
        } else if (!w.empty() && w[0] == '*') {
            tk.skip_line();
        } else {
            if (int rc = dct_variable(tk, s, w.c_str(), line, column, skip))
                return rc;
        }
    }
    return finish_spec(r, s);
}

// Serves both sources of infix specifications. A dictionary file must have its heading and closing
// brace, while a command line simply ends where the other clauses begin.
int infix_parse(dct_reader& r, dct_spec& s, bool fromfile)
{
    dct_tokens tk{r, fromfile};
    if (fromfile) {
        tok_begin("");
        const char* t = tk.next();
        if (tk.eof)
            return ERR_EARLYEND;
        if (!is(t, "infix") || !is(tk.next(), "dictionary"))
            return tk.eof ? ERR_EARLYEND : ERR_NODICT;
        if (int rc = dictionary_open(tk, s))
            return rc;
    }
    int line = 1;
    bool had_first = false;
    for (;;) {
        const std::string w = tk.next();
        if (fromfile) {
            if (tk.eof)
                return ERR_EARLYEND;
            if (w == "}")
                break;
            if (w[0] == '*') {
                tk.skip_line();
                continue;
            }
        } else if (w.empty() || w == "using" || w == "if" || w == "in" || w == ",") {
            // The word is pushed back so that the caller can go on parsing the command from using,
            // if, in or the comma.
            tk.unget();
            break;
        }
        if (w == "/") {
            if (line >= DCT_MAXLINE)
                return ERR_DICT;
            ++line;
            continue;
        }
        // A number standing before a group is explained by the word after it: lines per
        // observation, the first line of the file, or the current line.
        if (is_number(w.c_str())) {
            int n = 0;
            if (lex_atoi(w.c_str(), &n) != 0 || n < 1 || n > DCT_MAXLINE)
                return ERR_DICT;
            const std::string k = tk.next();
            if (k == "lines" || k == "records") {
                s.lines = n;
            } else if (prs_isabbrev(k.c_str(), "firstlineoffile", 5)) {
                if (had_first)
                    return ERR_DICT;
                had_first = true;
                s.firstskip = n - 1;
            } else if (k == ":") {
                line = n;
            } else {
                return ERR_DICT;
            }
            continue;
        }
        if (int rc = infix_group(tk, s, w, line))
            return rc;
    }
    return finish_spec(r, s);
}
