// Return codes and their messages: err_msg's table, remaps, notes and silent
// codes; the catalogues; the parameterised message routines; the error
// command's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

// Each test runs with a capture of the output, everything shown, the error
// state fresh, and the settings it changes restored.
class Err : public ::testing::Test {
protected:
    // cap_ is a member, so the capture is in place before SetUp runs and goes away after TearDown.
    // The settings are copied whole, which lets a test assign to single fields without putting
    // them back itself.
    void SetUp() override
    {
        out_class = OUT_RESULT;
        out_quiet = 0;
        err_state = err_state_t{};
        saved_ = settings;
    }
    // Runs even when a test stops at a fatal assertion. Clearing out_quiet matters then, since a
    // test may end while its level is still raised, and the next one would find its messages
    // hidden.
    void TearDown() override
    {
        out_quiet = 0;
        err_state = err_state_t{};
        settings = saved_;
    }
    out_capture cap_;
    settings_state saved_;
};

// One row of a message table: the code passed in, the return code expected back and the exact text
// expected in the capture. NameErrors uses the same type with err_name's selector as the code.
struct MsgCase {
    int code;
    int ret;
    const char* text;
};

TEST_F(Err, MsgPrintsStandardMessageAndRemaps)
{
    // The return code and the text vary independently. 5101 prints its own wording but gives 101,
    // 2000 prints a note and gives 0, and 601 comes back unchanged with nothing printed.
    const MsgCase cases[] = {
        {0, 0, ""},
        {9999, 9999, ""},  // no message: silent, unchanged
        {9202, 9202, ""},
        {9997, 9997, ""},
        {601, 601, ""},  // file codes: printed by the file layer
        {603, 603, ""},
        {699, 699, ""},
        {3, 3, "no dataset in use\n"},
        {102, 102, "too few variables specified\n"},
        {120, 120, "invalid %format\n"},
        {125, 125, "invalid numlist has elements outside of allowed range\n"},
        {198, 198, "invalid syntax\n"},
        {197, 197, "invalid syntax\n"},
        {301, 301, "last estimates not found\n"},
        {305, 305, "ml model not found\n"},
        {611, 611, "record too long\n"},
        {909, 909, "op. sys. refuses to provide memory\n"},
        {913, 913,
         "op. sys. refuses to provide sufficient memory;\n"
         "    op. sys. provided base request, but then refused to provide\n"
         "    sufficient memory for matsize\n"},
        {2000, 0, "no observations\n"},  // note, gives 0
        {2001, 2001, "insufficient observations\n"},
        {4024, 4024, "creators new, clone, clone1, copy, and reference may not be combined with super\n"},
        {5101, 101, "iweights not allowed with robust\n"},
        {6101, 101, "time-series operators not allowed\n"},
        {7196, 180, "invalid attempt to modify label\n"},
        {7197, 198, "invalid file specification\n"},
        {7198, 198, "multiple by's not allowed\n"},
        {8001, 0, "irrelevant under Windows\n"},
        {8002, 0, "request ignored due to batch mode\n"},
    };
    for (const MsgCase& c : cases) {
        SCOPED_TRACE(c.code);
        cap_.clear();
        // Set to something other than the OUT_RESULT of SetUp, so that the check after the call
        // shows the caller's own class coming back and not a fixed one.
        out_class = OUT_TEXT2;
        EXPECT_EQ(err_msg(c.code), c.ret);
        EXPECT_EQ(cap_.text(), c.text);
        EXPECT_EQ(out_class, OUT_TEXT2);  // the class in force is restored
        // err_remap must agree with err_msg on the code, silent and note codes included: both give
        // 0 for 2000 and 101 for 5101.
        EXPECT_EQ(err_remap(c.code), c.ret);
    }
}

TEST_F(Err, MarkupMessagesShowTheirLinkText)
{
    // The comparison is exact, so any markup left around the link text would fail it.
    EXPECT_EQ(err_msg(2), 2);
    EXPECT_EQ(cap_.text(), "connection timed out -- see help r(2) for troubleshooting\n");
}

TEST_F(Err, ClassOfNotesFollowsByState)
{
    // Under quietly (level 3) error text shows and text-class notes do not:
    // that tells which class a message was printed in.
    const struct {
        // 2000 and 2001 are shown outside a by-group and hidden inside one, so by_active moves
        // them from the error class to the text class. 8001 and 8002 are hidden even without a
        // by-group, and 198 stays an error inside one.
        int code;
        bool by;
        bool shown;
    } cases[] = {
        {2000, false, true},  {2000, true, false},  {2001, false, true}, {2001, true, false},
        {8001, false, false}, {8002, false, false}, {198, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " by=" << c.by);
        cap_.clear();
        // Assigned in each round, because err_state outlives the loop body and the previous row's
        // value would otherwise carry over.
        err_state.by_active = c.by;
        out_quiet = OUT_QUIETLY;
        err_msg(c.code);
        // Just whether something was printed is compared here; the wording is pinned by the table
        // test above.
        EXPECT_EQ(!cap_.text().empty(), c.shown) << cap_.text();
    }
}

TEST_F(Err, CaptureLevelSilencesButKeepsCode)
{
    // The remap must not depend on the output level: 7197 still gives 198 when nothing is shown,
    // so a caller that captures the error sees the same code.
    out_quiet = OUT_CAPTURE;
    EXPECT_EQ(err_msg(7197), 198);
    EXPECT_EQ(cap_.text(), "");
}

TEST_F(Err, MatsizeHintFor146)
{
    // The hint depends on the current matsize. At 800 the message is the bare line; at 40 the same
    // code adds "(matsize too small)" and a paragraph of advice. The return code is 146 both
    // times.
    settings.matsize = 800;
    EXPECT_EQ(err_msg(146), 146);
    EXPECT_EQ(cap_.text(), "too many variables or values\n");
    cap_.clear();
    settings.matsize = 40;
    EXPECT_EQ(err_msg(146), 146);
    const std::string t = cap_.text();
    // rfind with position 0 can match at the start of the string and nowhere else, so this is a
    // prefix test. The paragraph after the first line is searched separately, by a piece of its
    // text.
    EXPECT_EQ(t.rfind("too many variables or values (matsize too small)\n", 0), 0u) << t;
    EXPECT_NE(t.find("You can increase matsize using the set matsize command; see help matsize."), std::string::npos)
        << t;
}

TEST_F(Err, AdviceParagraphsCarrySettings)
{
    // Distinctive values that must turn up in the advice. With maxvar 5000, the text for 900 names
    // both 5000 and one less, 4999; with matsize 400, the text for 908 names 400.
    settings.maxvar = 5000;
    settings.matsize = 400;
    const struct {
        int code;
        const char* first;
        const char* inside;
    } cases[] = {
        {900, "no room to add more variables\n", "resulted in more than 5000 or 4999 variables"},
        {901, "no room to add more observations\n", "beyond what is currently possible."},
        {902, "no room to add more variables due to width\n", "Store existing variables more efficiently;"},
        {908, "matsize too small\n", "create a matrix with more than 400 rows or columns"},
        {1010, "system limit exceeded -- width shortage\n", "60000 bytes, the maximum width allowed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        cap_.clear();
        EXPECT_EQ(err_msg(c.code), c.code);
        const std::string t = cap_.text();
        // The first line is compared with its newline, before any blanks are folded, so it must
        // stand on a line of its own.
        EXPECT_EQ(t.rfind(c.first, 0), 0u) << t;
        // Paragraph filling may break lines anywhere; compare with blanks for newlines.
        std::string flat = t;
        for (char& ch : flat)
            if (ch == '\n')
                ch = ' ';
        // Keeps one blank of each run. "more than\n    5000" first becomes "more than     5000"
        // and then "more than 5000", which the expected piece can match wherever the paragraph was
        // broken.
        std::string squeezed;
        for (char ch : flat)
            if (!(ch == ' ' && !squeezed.empty() && squeezed.back() == ' '))
                squeezed += ch;
        EXPECT_NE(squeezed.find(c.inside), std::string::npos) << t;
    }
}

TEST_F(Err, FragmentsAndTexts)
{
    // The caller supplies the buffer and the same one serves each call, so a result is compared
    // before the next call can overwrite it.
    char buf[80];
    // Fragments come back as stored, with %s not filled in, as number 65 shows. A number far past
    // the table, 1000, gives the word "nothing" and not a null pointer, so the result can go
    // straight into a message.
    const struct {
        int n;
        const char* text;
    } frags[] = {
        {0, "not possible on xp data\n"},       {12, "too few "}, {13, "too many "}, {27, ""},
        {65, "'%s' found where %s expected\n"}, {72, "nothing"},  {73, "nothing"},   {1000, "nothing"},
    };
    for (const auto& f : frags)
        EXPECT_STREQ(err_fragment(buf, f.n), f.text) << f.n;
    // Here 105 and -1 give an empty string where err_fragment would say "nothing", and number 0 is
    // empty too. The heading for 104 is the longest row: 67 characters and a terminator, within
    // the 80 of buf.
    const struct {
        int n;
        const char* text;
    } texts[] = {
        {0, ""},
        {11, "nvar %d nobs %d\n"},
        {85, "(%d observations read)\n"},
        {95, "not labeled\n"},
        {104, "Component    Eigenvalue     Difference    Proportion    Cumulative\n"},
        {105, ""},
        {-1, ""},
    };
    for (const auto& t : texts)
        EXPECT_STREQ(err_text(buf, t.n), t.text) << t.n;
}

TEST_F(Err, CodesPrintingFragmentsAgree)
{
    // Codes 140 to 145 print fragments 57 to 62, codes 611 to 614 fragments 50 to 53.
    const struct {
        // The distance is constant within each group: 140 - 83 = 57 and 145 - 83 = 62, then 611 -
        // 561 = 50 and 614 - 561 = 53. An entry added to or dropped from one table alone would put
        // the pairs out of step.
        int code, frag;
    } pairs[] = {{140, 57}, {141, 58}, {142, 59}, {143, 60}, {144, 61},
                 {145, 62}, {611, 50}, {612, 51}, {613, 52}, {614, 53}};
    char buf[80];
    for (const auto& p : pairs) {
        cap_.clear();
        err_msg(p.code);
        EXPECT_EQ(cap_.text(), err_fragment(buf, p.frag)) << p.code;
    }
}

TEST_F(Err, NameErrors)
{
    // The selector picks the wording and the return code together, and 4 and 5 share code 111.
    // Selectors outside 1 to 6 give 9202 and print nothing, which matches 9202 being a silent code
    // in err_msg's table.
    const MsgCase cases[] = {
        {1, 198, "1x invalid name\n"},
        {2, 198, "1x invalid varname\n"},
        {3, 110, "1x already defined\n"},
        {4, 111, "1x ambiguous abbreviation\n"},
        {5, 111, "1x not found\n"},
        {6, 182, "1x not labeled\n"},
        {7, 9202, ""},
        {0, 9202, ""},
    };
    for (const MsgCase& c : cases) {
        cap_.clear();
        EXPECT_EQ(err_name(c.code, "1x"), c.ret) << c.code;
        EXPECT_EQ(cap_.text(), c.text) << c.code;
    }
    cap_.clear();
    // Without a name the blank after it goes too, so the line starts with the message itself. The
    // capture is not cleared between the two calls, and the expected text is therefore both lines
    // in order.
    EXPECT_EQ(err_name(6, nullptr), 182);
    EXPECT_EQ(err_name(1, nullptr), 198);
    EXPECT_EQ(cap_.text(), "not labeled\ninvalid name\n");
}

TEST_F(Err, ParameterisedMessages)
{
    // The routines share one signature, so a table of function pointers can drive them.
    // err_macnotfound reads the kind of macro from the name: "_tmp" is local and loses its
    // underscore, while "S_1" is global and gets a "$". Where null is passed, the name and its
    // separator are both left out.
    const struct {
        int (*fn)(const char*);
        const char* arg;
        int ret;
        const char* text;
    } cases[] = {
        {err_notallowed, "weights", 101, "weights not allowed\n"},
        {err_required, "varlist", 100, "varlist required\n"},
        {err_invalid, "syntax", 198, "invalid syntax\n"},
        {err_notfound, "mpg", 111, "mpg not found\n"},
        {err_matnotfound, "A", 111, "matrix A not found\n"},
        {err_varnotfound, "price", 111, "variable price not found\n"},
        {err_eqnotfound, "eq1", 111, "equation eq1 not found\n"},
        {err_regnotfound, "x3", 111, "regressor x3 not found\n"},
        {err_macnotfound, "_tmp", 111, "local macro `tmp' not found\n"},
        {err_macnotfound, "S_1", 111, "global macro $S_1 not found\n"},
        {err_noequation, "mean", 303, "equation mean not found\n"},
        {err_noequation, nullptr, 303, "equation not found\n"},
        {err_optoolong, "L", 1000, "L:  operator too long\n"},
        {err_optoolong, nullptr, 1000, "operator too long\n"},
        {err_opinvalid, "abcdefghijklmnopqrstuvwxyz1234", 198, "abcdefghijklmnopqrstuvwxyz1234\noperator invalid\n"},
        {err_tsop_diff, "D21.x", 198, "D21.x:  operator invalid:  D20 is maximum allowed difference\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cap_.clear();
        // Reset for each row, so that a routine which left another class behind fails its own row
        // and not the next one.
        out_class = OUT_RESULT;
        EXPECT_EQ(c.fn(c.arg), c.ret);
        EXPECT_EQ(cap_.text(), c.text);
        EXPECT_EQ(out_class, OUT_RESULT);
    }
    // The routines that take no argument. err_noobs is the odd one: it gives 0, so "no
    // observations" is a note to its caller, as code 2000 is in err_msg.
    const struct {
        int (*fn)();
        int ret;
        const char* text;
    } fixed[] = {
        {err_quotes, 198, "quotes unbalanced\n"},
        {err_unmatched_quote, 198, "unmatched quote\n"},
        {err_nobrace, 198, "program error:  matching close brace not found\n"},
        {err_noobs, 0, "no observations\n"},
    };
    for (const auto& c : fixed) {
        cap_.clear();
        EXPECT_EQ(c.fn(), c.ret);
        EXPECT_EQ(cap_.text(), c.text);
    }
    cap_.clear();
    // The brace passed in selects the word "open" or "close". Both messages are collected in one
    // capture and compared together.
    EXPECT_EQ(err_bracecode('{'), 198);
    EXPECT_EQ(err_bracecode('}'), 198);
    EXPECT_EQ(cap_.text(), "program error:  code follows on the same line as open brace\n"
                           "program error:  code follows on the same line as close brace\n");
}

TEST_F(Err, FoundWhere)
{
    // The limit lies between the second and third rows: 20 characters are shown whole and 21 are
    // cut. For a to u the first 19 end at s and the last 3 are stu, so s shows twice. Cutting goes
    // with the quoted form, as the unquoted row prints all 25. An empty or null text becomes the
    // bare word "nothing", even when quotes were asked for.
    const struct {
        const char* found;
        bool qf;
        const char* expected;
        bool qe;
        const char* text;
    } cases[] = {
        // 25 characters: the first 19, "..." and the last 3.
        {"abcdefghijklmnopqrstuvwxy", true, "name", false, "'abcdefghijklmnopqrs...wxy' found where name expected\n"},
        {"abcdefghijklmnopqrst", true, "name", false, "'abcdefghijklmnopqrst' found where name expected\n"},
        {"abcdefghijklmnopqrstu", true, "name", false, "'abcdefghijklmnopqrs...stu' found where name expected\n"},
        {"abcdefghijklmnopqrstuvwxy", false, ")", true, "abcdefghijklmnopqrstuvwxy found where ')' expected\n"},
        {"", true, "name", false, "nothing found where name expected\n"},
        {nullptr, false, nullptr, false, "nothing found where nothing expected\n"},
        {"{bf:x}", true, "=", true, "'{bf:x}' found where '=' expected\n"},  // braces stay literal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cap_.clear();
        // The code is 198 whatever was found or expected; the arguments change the wording alone.
        EXPECT_EQ(err_foundwhere(c.found, c.qf, c.expected, c.qe), 198);
        EXPECT_EQ(cap_.text(), c.text);
    }
}

TEST_F(Err, NumlistMessages)
{
    // The single flag changes the wording and not the code: 121 speaks of a numlist or of a
    // number. Codes just outside the range, 120 and 128, give 0 and print nothing here, although
    // err_msg has a text for 120.
    const struct {
        int code;
        bool single;
        int ret;
        const char* text;
    } cases[] = {
        {121, false, 121, "invalid numlist\n"},
        {121, true, 121, "invalid number\n"},
        {122, false, 122, "invalid numlist has too few elements\n"},
        {122, true, 122, "number required\n"},
        {123, true, 123, "single number required\n"},
        {124, true, 124, "invalid numlist has elements out of order\n"},
        {125, false, 125, "invalid numlist has elements outside of allowed range\n"},
        {125, true, 125, "invalid number, outside of allowed range\n"},
        {126, true, 126, "invalid number, noninteger value\n"},
        {127, false, 127, "invalid numlist has missing values\n"},
        {127, true, 127, "invalid number, missing not allowed\n"},
        {120, false, 0, ""},
        {128, true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.single);
        cap_.clear();
        EXPECT_EQ(err_numlist(c.code, c.single), c.ret);
        EXPECT_EQ(cap_.text(), c.text);
    }
}

TEST_F(Err, MissingGeneratedAndPlural)
{
    // A count of 1 takes the singular, while 5 and -1 take the plural. Zero prints nothing at all,
    // so callers need no test of their own.
    const struct {
        long count;
        bool nl;
        const char* text;
    } cases[] = {
        {0, true, ""},
        {1, true, "(1 missing value generated)\n"},
        {5, true, "(5 missing values generated)\n"},
        {-1, false, "(-1 missing values generated)|\n"},
    };
    for (const auto& c : cases) {
        cap_.clear();
        err_missgen(c.count, c.nl);
        // The bar lands directly after the closing parenthesis if the note added no newline. With
        // nl true the newline is already part of the expected text.
        if (!c.nl) {
            out_text("|");  // the note leaves the line open
            out_nl();
        }
        EXPECT_EQ(cap_.text(), c.text) << c.count;
    }
    // The note is in the text class: quietly hides it.
    cap_.clear();
    out_quiet = OUT_QUIETLY;
    err_missgen(3, true);
    EXPECT_EQ(cap_.text(), "");
    out_quiet = 0;
    cap_.clear();
    // The level must be back to 0 before this part, since text-class output is hidden under
    // quietly.
    out_class = OUT_TEXT;
    // Prints the ending of a word together with the blank after it: " " for 1, "s " for 2 and for
    // 0. The caller must not add a blank of its own.
    err_plural(1);
    out_text("|");
    err_plural(2);
    out_text("|");
    err_plural(0);
    out_text("|");
    EXPECT_EQ(cap_.text(), " |s |s |");
}

TEST_F(Err, CatalogueRoutines)
{
    // The first argument fills the catalogue entry and the third is handed back as the result, so
    // a caller can print and return in one statement.
    EXPECT_EQ(err_catfmt("weights", 25, 101), 101);
    // The finished message is also left in out_buf. That buffer is global, so it is read here
    // before further output is made.
    EXPECT_STREQ(out_buf, "weights not allowed\n");
    EXPECT_EQ(err_catfmt("x", 6, 120), 120);  // "%format": nothing is substituted
    // The entry printed before this one has no newline, so "not sorted" follows "%format" directly
    // in the expected text.
    err_cat(17);
    err_textspace("word");
    out_text("|");
    EXPECT_EQ(cap_.text(), "weights not allowed\n%formatnot sorted\nword |");
}

TEST_F(Err, MsgWithContext)
{
    // An empty or null context gives the plain message, without the colon that the last argument
    // asks for. The remap still applies, as 7197 gives 198.
    EXPECT_EQ(err_msgctx("", 198, true), 198);
    EXPECT_EQ(err_msgctx(nullptr, 7197, true), 198);
    EXPECT_EQ(cap_.text(), "invalid syntax\ninvalid file specification\n");
    cap_.clear();
    out_class = OUT_RESULT;
    // With true, a colon and a blank join the context to the message; with false, further down,
    // just a blank does, so that "in range" reads on into the message.
    EXPECT_EQ(err_msgctx("myprog", 7197, true), 198);
    EXPECT_EQ(cap_.text(), "myprog: invalid file specification\n");
    EXPECT_EQ(out_class, OUT_RESULT);
    // By now the flag is set in err_state, and it stays there until the state is reset, which
    // TearDown does for the next test.
    EXPECT_TRUE(err_state.fresh_start);
    cap_.clear();
    EXPECT_EQ(err_msgctx("in range", 111, false), 111);
    EXPECT_EQ(cap_.text(), "in range no variables defined\n");
}

TEST_F(Err, ErrorCommandRules)
{
    // The value is rounded to the nearest code: 0.4 gives 0 and 2.6 gives 3. Negative, too large
    // and NaN values all give 100000 without a message; 1e300 and NaN have no int value, so the
    // range has to be settled before converting. Codes such as 101 and 111 print "invalid syntax"
    // here. Unlike err_msg, the command keeps the value it was given: 2000 returns 2000, not 0.
    const struct {
        double value;
        int ret;
        const char* text;
    } cases[] = {
        {0, 0, ""},
        {0.4, 0, ""},
        {-5, 100000, ""},
        {100001, 100000, ""},
        {1e300, 100000, ""},
        {std::numeric_limits<double>::quiet_NaN(), 100000, ""},
        {2.6, 3, "no dataset in use\n"},
        {100, 100, "invalid syntax\n"},
        {101, 101, "invalid syntax\n"},
        {110, 110, "invalid syntax\n"},
        {111, 111, "invalid syntax\n"},
        {132, 132, "invalid syntax\n"},
        {133, 133, "invalid syntax\n"},
        {106, 106, "type mismatch\n"},
        {180, 180, "invalid attempt to modify label\n"},
        {182, 182, "not labeled\n"},
        {303, 303, "equation not found\n"},
        {950, 950, "insufficient memory\n"},
        {5101, 5101, "iweights not allowed with robust\n"},  // the value itself, not the remap
        {7197, 7197, "invalid file specification\n"},
        {2000, 2000, "no observations\n"},  // outside a by-group
        {9999, 9999, ""},
        {198, 198, "invalid syntax\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        cap_.clear();
        EXPECT_EQ(err_errorcmd(c.value), c.ret);
        EXPECT_EQ(cap_.text(), c.text);
    }
}

TEST_F(Err, ErrorCommandInsideByGroup)
{
    for (int code : {2000, 2001}) {
        cap_.clear();
        // A fresh state in each round, so that by_noobs set by code 2000 cannot satisfy the check
        // for 2001.
        err_state = err_state_t{};
        err_state.by_active = true;
        // Inside a by-group these two codes do not stop the command. The result is 0, and by_noobs
        // is what tells the caller that the group had no usable observations.
        EXPECT_EQ(err_errorcmd(code), 0);
        EXPECT_TRUE(err_state.by_noobs);
        EXPECT_EQ(cap_.text(), code == 2000 ? "no observations\n" : "insufficient observations\n");
    }
}

TEST_F(Err, ErrorCommandFileCodes)
{
    // The file codes print the file layer's message without a file name.
    for (int code : {601, 602, 603, 608, 609, 610, 688, 692, 693, 699}) {
        cap_.clear();
        // err_msg stays silent for 601, 603 and 699 and leaves the text to the file layer. The
        // error command has to print something for them itself, and it hands the code back
        // unchanged.
        EXPECT_EQ(err_errorcmd(code), code);
        EXPECT_FALSE(cap_.text().empty()) << code;
    }
}

}  // namespace

namespace {

// A plain TEST without the fixture, so it makes its own capture and leaves the error state and
// settings alone.
TEST(PrintApi, MsgPrintsTablePhrase)
{
    out_capture cap;
    // Prints the phrase without ending the line; out_nl supplies the newline that the expected
    // text adds.
    out_msg(0);
    out_nl();
    EXPECT_EQ(cap.text(), std::string(err_textptr(0)) + "\n");
}

}  // namespace
