// The tokenizer: splitting, quotes, push-back, saved positions, file
// specifications, the scanning helpers and over-long tokens.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zanto/core/tokenize.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

namespace {

// Reads tokens until the first empty one, which marks the end of the text. The cap of 20 ends the
// loop should that empty token never come; the longest row of the table below gives 7 tokens, so
// the cap cuts none of them short.
std::vector<std::string> split(const std::string& text, const char* delims, int max = 20)
{
    tok_begin(text.c_str());
    std::vector<std::string> out;
    for (int i = 0; i < max; ++i) {
        std::string t = tok_next(delims);
        if (t.empty())
            break;
        out.push_back(t);
    }
    return out;
}

// One row: a text, the delimiter set it is read with, and the tokens expected in order. Equality
// of the vectors also catches a missing or an extra token.
struct SplitCase {
    const char* text;
    const char* delims;
    std::vector<std::string> tokens;
};

TEST(Tokenizer, SplitsTable)
{
    const std::string q = "\"";
    // A quoted token keeps its opening quote and loses the closing one, so a caller can tell a
    // string from a word. Of a compound quote the leading backtick goes too, while an inner pair
    // stays whole. The same text can split differently by set: "-5" is two tokens with the
    // standard set and one with tok_delims_nominus.
    const SplitCase cases[] = {
        {"  abc def", tok_delims_std, {"abc", "def"}},
        {"x>=3", tok_delims_std, {"x", ">=", "3"}},
        {"a!=b", tok_delims_std, {"a", "!=", "b"}},
        {"a=b", tok_delims_std, {"a", "=", "b"}},
        {"a~=b <= c==d", tok_delims_std, {"a", "~=", "b", "<=", "c", "==", "d"}},
        {"\"a b\" c", tok_delims_std, {"\"a b", "c"}},
        {"\"a b", tok_delims_std, {"\"a b"}},                               // unterminated: to the end
        {"`\"x `\"in\"' y\"' z", tok_delims_std, {"\"x `\"in\"' y", "z"}},  // nested compound quote
        {"`\"open", tok_delims_std, {"\"open"}},
        {"abc\"d e\"", tok_delims_blank, {"abc\"d", "e\""}},  // quotes inside a word are ordinary
        {"-5 x-y", tok_delims_nominus, {"-5", "x-y"}},
        {"-5", tok_delims_std, {"-", "5"}},
        {"ab*c? d~e", tok_delims_varlist, {"ab*c?", "d~e"}},
        {"L.gdp x", tok_delims_std, {"L.gdp", "x"}},
        {"L.gdp", tok_delims_dot, {"L", ".", "gdp"}},
        {"a\tb", tok_delims_std, {"a\tb"}},  // a tab is not a blank here
        {"", tok_delims_std, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.text, c.delims), c.tokens) << c.text;
}

TEST(Tokenizer, EndOfTextRepeats)
{
    tok_begin("  abc");
    EXPECT_STREQ(tok_next(tok_delims_std), "abc");
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(tok_next(tok_delims_std), "");
}

// Cutting loses nothing: the 600 characters come back as 503 and then 97.
TEST(Tokenizer, LongWordIsCut)
{
    std::string word(600, 'w');
    tok_begin(word.c_str());
    EXPECT_EQ(std::string(tok_next(tok_delims_std)).size(), 503u);
    EXPECT_EQ(std::string(tok_next(tok_delims_std)).size(), 97u);
    EXPECT_STREQ(tok_next(tok_delims_std), "");

    // A quoted token holds the quote and at most 502 characters; the rest
    // is read as an ordinary word.
    std::string quoted = "\"" + std::string(600, 'q') + "\"";
    tok_begin(quoted.c_str());
    std::string first = tok_next(tok_delims_std);
    EXPECT_EQ(first.size(), 503u);
    EXPECT_EQ(first[0], '"');
    std::string rest = tok_next(tok_delims_std);
    // The quote and 502 of the 600 letters filled the first token, which leaves 98. The closing
    // quote after them ends the word and is not part of it.
    EXPECT_EQ(rest, std::string(98, 'q'));
}

// Taking a token back means its text is scanned afresh, so the delimiters of the next call decide
// where it ends: "x" becomes "x-y".
TEST(Tokenizer, UngetResplitsWithAnotherSet)
{
    tok_begin("x-y z");
    EXPECT_STREQ(tok_next(tok_delims_std), "x");
    tok_unget();
    EXPECT_STREQ(tok_next(tok_delims_nominus), "x-y");
    tok_unget();
    tok_unget();  // a second call does nothing
    EXPECT_STREQ(tok_next(tok_delims_nominus), "x-y");
    EXPECT_STREQ(tok_next(tok_delims_std), "z");
}

// A pushed token is delivered ahead of the text and leaves the text's own position alone. Taking
// it back after reading makes it come once more, whatever set is passed, and only then does "a"
// follow.
TEST(Tokenizer, PushAndReplay)
{
    tok_begin("a b");
    tok_push("=");
    EXPECT_STREQ(tok_next(tok_delims_blank), "=");
    tok_unget();
    EXPECT_STREQ(tok_next(tok_delims_std), "=");
    EXPECT_STREQ(tok_next(tok_delims_std), "a");
    EXPECT_STREQ(tok_next(tok_delims_std), "b");
}

TEST(Tokenizer, SaveAndRestore)
{
    tok_begin("one two three");
    tok_next(tok_delims_std);
    tok_pos pos;
    // Taken after "one" was read, so going back to it yields "two" each time.
    tok_getpos(pos);
    {
        // The inner tok_begin replaces the text as well as the position; the guard brings both
        // back at the closing brace, which is why "two" comes next.
        tok_posguard guard;
        tok_begin("other text");
        EXPECT_STREQ(tok_next(tok_delims_std), "other");
    }
    EXPECT_STREQ(tok_next(tok_delims_std), "two");
    tok_setpos(pos);
    EXPECT_STREQ(tok_next(tok_delims_std), "two");

    tok_begin("p q");
    tok_push("pushed");
    tok_saved s;
    // Saved while a pushed token is still waiting. The restore must bring back that token along
    // with the text, so "pushed" comes before "p".
    tok_save(s);
    tok_begin("zzz");
    tok_next(tok_delims_std);
    tok_restore(s);
    EXPECT_STREQ(tok_next(tok_delims_std), "pushed");
    EXPECT_STREQ(tok_next(tok_delims_std), "p");
}

TEST(Tokenizer, PeekAndSkip)
{
    tok_begin("gdp(1) ,,,x \t y");
    EXPECT_STREQ(tok_next(tok_delims_std), "gdp");
    EXPECT_EQ(tok_peekchar(), '(');
    // These three reads take "(", "1" and ")", leaving the blank before the commas.
    tok_next(tok_delims_std);
    tok_next(tok_delims_std);
    tok_next(tok_delims_std);
    EXPECT_EQ(*tok_peek_nonblank(), ',');
    // Puts the cursor on the first comma, past the blank, so that the run of commas starts right
    // there. tok_skip_run then leaves the cursor on "x", which the next read takes.
    tok_st.cursor = tok_peek_nonblank();
    EXPECT_EQ(*tok_skip_run(','), 'x');
    tok_next(tok_delims_std);
    // A tab counts as white space here, although tok_next treats it as an ordinary character of a
    // word.
    EXPECT_EQ(*tok_skip_white(), 'y');
    EXPECT_STREQ(tok_rest(), "y");
}

TEST(Tokenizer, GroupedTokens)
{
    char buf[600];
    tok_begin("abc\"d e\" next");
    // A quoted span that begins inside a word stays with it, blanks included; tok_next splits the
    // same text at the blank.
    EXPECT_STREQ(tok_next_grouped(buf, sizeof buf, tok_delims_blank, false), "abc\"d e\"");
    EXPECT_STREQ(tok_next_grouped(buf, sizeof buf, tok_delims_blank, false), "next");

    tok_begin("f(a, (b c)) g");
    // With the last argument true, a parenthesis directly after the word is carried along to its
    // matching close, nested ones included. With false the token ends before it, as the "f" below
    // shows.
    EXPECT_STREQ(tok_next_grouped(buf, sizeof buf, tok_delims_std, true), "f(a, (b c))");
    EXPECT_STREQ(tok_next_grouped(buf, sizeof buf, tok_delims_std, true), "g");
    tok_begin("f(a b) g");
    EXPECT_STREQ(tok_next_grouped(buf, sizeof buf, tok_delims_std, false), "f");

    // A span that does not fit is cut; the cursor moves past all of it.
    char small[6];
    tok_begin("ab(cdefgh) z");
    // Six bytes hold five characters and the terminator.
    EXPECT_STREQ(tok_next_grouped(small, sizeof small, tok_delims_std, true), "ab(cd");
    EXPECT_STREQ(tok_next(tok_delims_std), "z");
}

// The name is compared for refused texts too: the destination then holds what was read, such as
// "," or ")", or is empty.
struct FileCase {
    const char* text;
    int rc;
    const char* name;
};

TEST(Tokenizer, FileSpecifications)
{
    // Colons, backslashes, slashes, dots, minus signs and tildes belong to a name, while a blank
    // ends it. Both quotes are removed, so an empty pair leaves no name and is refused like an
    // empty text.
    const FileCase cases[] = {
        {"", 7197, ""},
        {",x", 7197, ","},
        {"\"\"", 7197, ""},
        {")", 7197, ")"},
        {"c:\\data\\my-file.v2.dta , replace", 0, "c:\\data\\my-file.v2.dta"},
        {"/tmp/x~y/a.dta", 0, "/tmp/x~y/a.dta"},
        {"\"my file.dta\"", 0, "my file.dta"},
    };
    for (const auto& c : cases) {
        char dst[500];
        tok_begin(c.text);
        EXPECT_EQ(tok_filespec(dst), c.rc) << c.text;
        EXPECT_STREQ(dst, c.name) << c.text;
    }
    // The code turns into "invalid file specification", r(198).
    out_capture cap;
    tok_begin("");
    char dst[500];
    int rc = tok_filespec(dst);
    EXPECT_EQ(err_msg(rc), 198);
    EXPECT_NE(cap.text().find("invalid file specification"), std::string::npos);
}

// A file name of up to 499 characters comes back whole; a longer one is
// refused (7197), never cut: a file written under a shortened name would be
// another file.
TEST(Tokenizer, FileSpecificationIsWholeOrRefused)
{
    // The length leaves out the quotes, so the limit is the same with and without them. Lengths of
    // 700 and 5000 exceed even the 503 characters of a single token; a name cut there must not
    // pass for a whole one.
    const struct {
        std::size_t length;
        bool quoted;
        int rc;
    } cases[] = {
        {498, false, 0},     {499, false, 0}, {500, false, 7197}, {700, false, 7197},
        {5000, false, 7197}, {499, true, 0},  {500, true, 7197},  {700, true, 7197},
    };
    for (const auto& c : cases) {
        const std::string name(c.length, 'f');
        const std::string text = c.quoted ? "\"" + name + "\" rest" : name + " rest";
        // Room for the longest accepted name, 499 characters, and its terminator.
        char dst[500];
        tok_begin(text.c_str());
        EXPECT_EQ(tok_filespec(dst), c.rc) << c.length << (c.quoted ? " quoted" : "");
        if (c.rc == 0) {
            EXPECT_EQ(std::string(dst), name) << c.length;
        }
    }
}

// The whole next token must be the one character asked for, so "==" does not satisfy '='. Asking
// for '\0' means the end of the text, and trailing blanks do not count against it.
TEST(Tokenizer, Expect)
{
    out_capture cap;
    tok_begin("= 5");
    EXPECT_EQ(tok_expect('='), 0);
    tok_begin("== 5");
    EXPECT_EQ(tok_expect('='), 198);
    EXPECT_NE(cap.text().find("invalid syntax"), std::string::npos);
    tok_begin("   ");
    EXPECT_EQ(tok_expect('\0'), 0);
}

// On success the first two pointers enclose the inner text as a half-open range, without its
// quotes, and the third points just past the closing quote. A result of 1 means no complete quoted
// span was found.
TEST(Tokenizer, QuotedSpans)
{
    const char* is = nullptr;
    const char* ie = nullptr;
    const char* af = nullptr;
    const char* t1 = "  \"abc\" rest";
    EXPECT_EQ(tok_quoted_span(t1, &is, &ie, &af), 0);
    EXPECT_EQ(std::string(is, ie), "abc");
    EXPECT_STREQ(af, " rest");

    const char* t2 = "`\"a `\"b\"' c\"' tail";
    EXPECT_EQ(tok_quoted_span(t2, &is, &ie, &af), 0);
    EXPECT_EQ(std::string(is, ie), "a `\"b\"' c");
    EXPECT_STREQ(af, " tail");

    EXPECT_EQ(tok_quoted_span("\"open", &is, &ie, &af), 1);
    // A failed call clears the start pointer, which still pointed into t2 from the call before.
    EXPECT_EQ(is, nullptr);
    EXPECT_EQ(tok_quoted_span("plain", &is, &ie, &af), 1);

    // With a null text the scan starts at the last token and repositions.
    tok_begin("\"x y\" after");
    tok_next(tok_delims_std);
    // The last argument may be null when the caller does not need the end position.
    EXPECT_EQ(tok_quoted_span(nullptr, &is, &ie, nullptr), 0);
    EXPECT_EQ(std::string(is, ie), "x y");
    EXPECT_STREQ(tok_next(tok_delims_std), "after");
}

TEST(Tokenizer, SkipHelpers)
{
    int flag = -1;
    // Brackets of different kinds share one count: "(" and "[" raise it to 2, then ")" and "]"
    // bring it back to 0, so the group ends after "]".
    const char* g = "(a[b)c] rest";
    EXPECT_STREQ(tok_skip_group(g, &flag), " rest");
    EXPECT_EQ(flag, 0);
    // A parenthesis inside quotes is not counted. By the same rule, the unclosed quote further
    // down swallows the ")" and the group stays open, which sets the flag to 1.
    EXPECT_STREQ(tok_skip_group("(a \")\" b) x", &flag), " x");
    EXPECT_EQ(flag, 0);
    EXPECT_STREQ(tok_skip_group("(a (b", &flag), "");
    EXPECT_EQ(flag, 1);
    EXPECT_STREQ(tok_skip_group("(a \"b)", &flag), "");
    EXPECT_EQ(flag, 1);

    EXPECT_STREQ(tok_skip_quote("\"ab\"c", &flag), "c");
    EXPECT_EQ(flag, 0);
    EXPECT_STREQ(tok_skip_quote("\"ab", &flag), "");
    EXPECT_EQ(flag, 1);

    int depth = -1;
    EXPECT_STREQ(tok_skip_cquote("`\"a `\"b\"' c\"'z", &depth), "z");
    EXPECT_EQ(depth, 0);
    EXPECT_STREQ(tok_skip_cquote("`\"a `\"b", &depth), "");
    // Reports how many levels remain open, not just a flag: two were opened and none closed.
    EXPECT_EQ(depth, 2);
}

}  // namespace

// The delimiter test reads a table for the common sets and scans any other
// set: every byte against the plain scan of each set.
TEST(TokDelims, TableMatchesScanForEveryByte)
{
    // The last set is none of the named ones, so it takes the scanning path.
    const char* sets[] = {tok_delims_std, tok_delims_nominus, tok_delims_notilde, tok_delims_varlist,
                          tok_delims_dot, tok_delims_file,    tok_delims_blank,   " ,;"};
    for (const char* set : sets) {
        for (int b = 0; b < 256; ++b) {
            // Where char is signed, bytes from 128 up become negative here, which a table lookup
            // has to allow for.
            const char c = static_cast<char>(b);
            // strchr also finds the terminator of the set, so without the first test the zero byte
            // would count as a delimiter.
            const bool scanned = c != '\0' && std::strchr(set, c) != nullptr;
            EXPECT_EQ(tok_isdelim(c, set), scanned) << "byte " << b << " in set \"" << set << '"';
        }
    }
}
