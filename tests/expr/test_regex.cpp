// The regular-expression engine and regexm(), regexr(), regexs().
#include <gtest/gtest.h>

#include <string>

#include "expr_test_util.h"
#include "zanto/expr/regex.h"

using namespace exprtest;

namespace {

// Evaluates a numeric or string expression and returns the printed text too.
double numout(const std::string& e, std::string* printed)
{
    // Declared before the evaluation so that messages printed by the expression land here; they
    // are read out while the capture still exists.
    out_capture cap;
    const double v = num(e);
    *printed = cap.text();
    return v;
}
std::string strout(const std::string& e, std::string* printed)
{
    out_capture cap;
    const std::string v = str(e);
    *printed = cap.text();
    return v;
}

// regexm() remembers its match and regexs() reads the latest one, so each row must run the match
// first and read the subexpression straight after it.
TEST(Regex, MatchAndSubexpressions)
{
    struct rcase {
        const char* subject;
        const char* pattern;
        double match;
        int n;  // subexpression to read, -1 none
        const char* sub;
    };
    // A repeated group keeps its last round: "(a)*" on "aaa" matches "aaa" with "a" in group 1,
    // and "(ab|y)+" on "xabyab" ends with "ab". In a bracket list, "]" right after "[" and "-"
    // before the closing "]" are ordinary characters. Backslashes are doubled for C++, so the
    // engine sees x\[1\].
    const rcase cases[] = {
        {"abc", "b", 1, 0, "b"},
        {"abc", "^b", 0, -1, ""},
        {"abc", "", 1, 0, ""},
        {"1999-07-15", "([0-9]+)-([0-9]+)", 1, 1, "1999"},
        {"1999-07-15", "([0-9]+)-([0-9]+)", 1, 2, "07"},
        {"1999-07-15", "([0-9]+)-([0-9]+)", 1, 0, "1999-07"},
        {"aaa", "(a)*", 1, 1, "a"},
        {"aaa", "(a)*", 1, 0, "aaa"},
        {"x[1]", "x\\[1\\]", 1, 0, "x[1]"},
        {"b", "[a-c]", 1, 0, "b"},
        {"-", "[a-]", 1, 0, "-"},
        {"]", "[]a]", 1, 0, "]"},
        {"abc", "[^a]+", 1, 0, "bc"},
        {"abc", "c$", 1, 0, "c"},
        {"abcd", "^abc$", 0, -1, ""},
        {"xabyab", "(ab|y)+", 1, 0, "abyab"},
        {"xabyab", "(ab|y)+", 1, 1, "ab"},
        {"colour", "colou?r", 1, 0, "colour"},
        {"color", "colou?r", 1, 0, "color"},
        {"aXbXc", "X.*X", 1, 0, "XbX"},
        {"hello world", "o w", 1, 0, "o w"},
        {"hello world", "l+o", 1, 0, "llo"},
        {"abcabc", "(b)(c)", 1, 2, "c"},
        {"a.b", "a\\.b", 1, 0, "a.b"},
        {"axb", "a\\.b", 0, -1, ""},
        {"aaab", "a*ab", 1, 0, "aaab"},
        {"abab", "(ab)*b", 1, 0, "b"},  // leftmost: no match at the first byte
    };
    for (const rcase& c : cases) {
        const std::string m = "regexm(\"" + std::string(c.subject) + "\",\"" + c.pattern + "\")";
        EXPECT_EQ(num(m), c.match) << m;
        // Rows that expect no match carry -1 and read nothing.
        if (c.n >= 0) {
            EXPECT_EQ(str("regexs(" + std::to_string(c.n) + ")"), c.sub) << m;
        }
    }
    // regex() must give the same answer as regexm().
    EXPECT_EQ(num(R"(regex("abc","bc"))"), 1);
}

TEST(Regex, Replace)
{
    // Only the first match is replaced, so "a.b.c" becomes "a-b.c". A pattern that does not match,
    // or does not compile, leaves the subject as it was, and the empty match of "^" inserts at the
    // front. One row uses the R"x( delimiter because its pattern contains )", which would end a
    // plain raw string.
    const std::pair<const char*, const char*> cases[] = {
        {R"(regexr("a.b.c","\.","-"))", "a-b.c"},
        {R"(regexr("abc","abc",""))", ""},
        {R"(regexr("abc","x","y"))", "abc"},
        {R"(regexr("abc","(","y"))", "abc"},
        {R"x(regexr("2001-02","([0-9]+)","Y"))x", "Y-02"},
        {R"(regexr("abc","^","X"))", "Xabc"},
    };
    for (const auto& c : cases) {
        std::string printed;
        EXPECT_EQ(strout(c.first, &printed), c.second) << c.first;
    }
    // The result is cut at 80 characters.
    const std::string s(70, 'a');
    // The empty match puts 20 b's before 70 a's; of those 90 characters 80 are kept, which leaves
    // 60 a's.
    EXPECT_EQ(str("regexr(\"" + s + "\",\"^\",\"" + std::string(20, 'b') + "\")"),
              std::string(20, 'b') + std::string(60, 'a'));
    // regexr drops the subject that regexs would read.
    num(R"(regexm("abc","b"))");
    // Run only for its effect on the remembered match; the regexm() before it had succeeded, so
    // regexs(0) would otherwise give "b".
    str(R"(regexr("abc","b","x"))");
    std::string printed;
    EXPECT_EQ(strout("regexs(0)", &printed), "");
    EXPECT_NE(printed.find("a regular expression match function must be executed prior to retrieving a sub"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("regexm required"), std::string::npos) << printed;
}

TEST(Regex, PatternErrors)
{
    // A starred operand that can match nothing, as in "(a*)*", is refused because it could repeat
    // without moving forward. "|*" fails since nothing stands between the bar and the star. The
    // ten groups of "(a)" to "(j)" are one more than the limit.
    const std::pair<const char*, const char*> cases[] = {
        {"(", "unterminated ()"},
        {"a)", "unmatched ()"},
        {"a**", "nested *?+"},
        {"*a", "?+* follows nothing"},
        {"(a*)*", "*+ operand could be empty"},
        {"(a*)+", "*+ operand could be empty"},
        {"a\\", "trailing \\"},
        {"[z-a]", "invalid [] range"},
        {"[abc", "unmatched []"},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "too many ()"},
        {"|*", "?+* follows nothing"},
    };
    for (const auto& c : cases) {
        std::string printed;
        const std::string e = "regexm(\"abc\",\"" + std::string(c.first) + "\")";
        // A bad pattern makes regexm() return 0 like a plain mismatch; only the printed message
        // tells them apart.
        EXPECT_EQ(numout(e, &printed), 0) << e;
        // The whole output is compared, so a second message or other extra text fails the row.
        EXPECT_EQ(printed, "regexp(3): " + std::string(c.second) + "\n") << e;
        // A failed compilation leaves nothing for regexs().
        EXPECT_EQ(strout("regexs(0)", &printed), "") << e;
        EXPECT_NE(printed.find("regexm required"), std::string::npos) << printed;
    }
    // Nine groups are allowed.
    EXPECT_NE(zaregcomp("(a)(b)(c)(d)(e)(f)(g)(h)(i)"), nullptr);
    std::string printed;
    {
        // Both null calls share this capture, so the text compared below holds their two messages
        // in call order. The block ends the capture before the comparison.
        out_capture cap;
        EXPECT_EQ(zaregcomp(nullptr), nullptr);
        EXPECT_EQ(zaregexec(nullptr, "x"), 0);
        printed = cap.text();
    }
    EXPECT_EQ(printed, "regexp(3): NULL argument to zaregcomp\nregexp(3): NULL argument to zaregexec\n");
}

// Pattern "b" has no groups, so only subexpression 0 exists and regexs(1) is refused just like 10,
// a negative or a missing number.
TEST(Regex, SubexpressionMisuse)
{
    num(R"(regexm("abc","b"))");
    const char* const bad[] = {"regexs(10)", "regexs(-1)", "regexs(.)", "regexs(1)", "regexs(-10)"};
    for (const char* e : bad) {
        std::string printed;
        EXPECT_EQ(strout(e, &printed), "") << e;
        EXPECT_NE(printed.find("invalid number, outside of allowed range"), std::string::npos) << e << ": " << printed;
    }
    std::string printed;
    // The number is truncated, so 0.9 reads subexpression 0 and prints nothing.
    EXPECT_EQ(strout("regexs(0.9)", &printed), "b");
    EXPECT_EQ(printed, "");
}

TEST(Regex, EngineDirectly)
{
    auto prog = zaregcomp("([a-z]+)=([0-9]*)");
    ASSERT_NE(prog, nullptr);
    const char* subject = "  key=42;";
    // The match pointers point into the subject itself. "key=42" starts at offset 2 and is six
    // characters long, so endp[0] is offset 8, one past the last matched character.
    ASSERT_EQ(zaregexec(prog.get(), subject), 1);
    EXPECT_EQ(prog->startp[0], subject + 2);
    EXPECT_EQ(prog->endp[0], subject + 8);
    EXPECT_EQ(std::string(prog->startp[1], prog->endp[1]), "key");
    EXPECT_EQ(std::string(prog->startp[2], prog->endp[2]), "42");
    // The pattern has two groups, so the slot after them must be null.
    EXPECT_EQ(prog->startp[3], nullptr);
    // There is no lower-case letter for "[a-z]+" to match, so every starting place fails.
    EXPECT_EQ(zaregexec(prog.get(), "===;"), 0);
    // Subjects longer than the interpreter's strings are fine here.
    const std::string longer = std::string(5000, ' ') + "zz=1";
    // The string is a named variable because startp[0] is compared with its buffer afterwards; a
    // temporary would be gone by then.
    ASSERT_EQ(zaregexec(prog.get(), longer.c_str()), 1);
    EXPECT_EQ(prog->startp[0], longer.c_str() + 5000);
    // A damaged program is refused.
    prog->program[0] = 0;
    // Starts after the earlier calls, so the text holds only the message for the damaged program.
    out_capture cap;
    EXPECT_EQ(zaregexec(prog.get(), "a=1"), 0);
    EXPECT_EQ(cap.text(), "regexp(3): corrupted regexp\n");
}

// Leftmost, greedy, backtracking matching agrees with an independent engine
// of the same kind (the table was computed with python3's re module).
TEST(Regex, AgreesWithReferenceEngine)
{
    struct refcase {
        const char* subject;
        const char* pattern;
        int match;
        const char* whole;  // subexpression 0
        const char* first;  // subexpression 1, null when the pattern has none or it took no part
    };
    // For "aczz" the first choice "ab" fails, then "a" followed by "c" matches, giving "ac" with
    // "a" in group 1. For "czbxc" the group repeats zero times before the first "c", so it took no
    // part and is null. In "cacca" the match is "acc" and the group keeps its last "c".
    const refcase cases[] = {
        {"zxzzddxz", "a*b", 0, "", nullptr},
        {"bzxd", "a*b", 1, "b", nullptr},
        {"adc", "a*b", 0, "", nullptr},
        {"axz", "a*b", 0, "", nullptr},
        {"x", "a*b", 0, "", nullptr},
        {"dyyxybx", "a*b", 1, "b", nullptr},
        {"z", "(a|b)*c", 0, "", nullptr},
        {"aaabbxazd", "(a|b)*c", 0, "", nullptr},
        {"dxzbxb", "(a|b)*c", 0, "", nullptr},
        {"dayad", "(a|b)*c", 0, "", nullptr},
        {"dxzay", "(a|b)*c", 0, "", nullptr},
        {"czbxc", "(a|b)*c", 1, "c", nullptr},
        {"a", "[a-c]+d?", 1, "a", nullptr},
        {"da", "[a-c]+d?", 1, "a", nullptr},
        {"daazy", "[a-c]+d?", 1, "aa", nullptr},
        {"b", "[a-c]+d?", 1, "b", nullptr},
        {"addy", "[a-c]+d?", 1, "ad", nullptr},
        {"daxybzy", "[a-c]+d?", 1, "a", nullptr},
        {"cacca", "a(b|c)+", 1, "acc", "c"},
        {"zabbyaa", "a(b|c)+", 1, "abb", "b"},
        {"d", "a(b|c)+", 0, "", nullptr},
        {"byxbdxby", "a(b|c)+", 0, "", nullptr},
        {"dyd", "a(b|c)+", 0, "", nullptr},
        {"dd", "a(b|c)+", 0, "", nullptr},
        {"aczz", "(ab|a)(bc|c)", 1, "ac", "a"},
        {"abbdz", "(ab|a)(bc|c)", 0, "", nullptr},
        {"ab", "(ab|a)(bc|c)", 0, "", nullptr},
        {"dcaz", "(ab|a)(bc|c)", 0, "", nullptr},
        {"zcdaaa", "(ab|a)(bc|c)", 0, "", nullptr},
        {"xyba", "(ab|a)(bc|c)", 0, "", nullptr},
        {"cxdbxd", "x?y+z*", 0, "", nullptr},
        {"zdb", "x?y+z*", 0, "", nullptr},
        {"cbz", "x?y+z*", 0, "", nullptr},
        {"ybby", "x?y+z*", 1, "y", nullptr},
        {"byddxadaa", "x?y+z*", 1, "y", nullptr},
        {"ax", "x?y+z*", 0, "", nullptr},
        {"byydc", "^a.c", 0, "", nullptr},
        {"zxdcxby", "^a.c", 0, "", nullptr},
        {"bb", "^a.c", 0, "", nullptr},
        {"xyzxxacb", "^a.c", 0, "", nullptr},
        {"yaac", "^a.c", 0, "", nullptr},
        {"dbaabcc", "^a.c", 0, "", nullptr},
        {"xbacbdcyy", "b$", 0, "", nullptr},
        {"xbxaadcyc", "b$", 0, "", nullptr},
        {"a", "b$", 0, "", nullptr},
        {"da", "b$", 0, "", nullptr},
        {"cbaad", "b$", 0, "", nullptr},
        {"cyayyybzc", "b$", 0, "", nullptr},
        {"aydazz", "(a+)(b*)c", 0, "", nullptr},
        {"zazdxax", "(a+)(b*)c", 0, "", nullptr},
        {"dxaxaaa", "(a+)(b*)c", 0, "", nullptr},
        {"cd", "(a+)(b*)c", 0, "", nullptr},
        {"dyyxdd", "(a+)(b*)c", 0, "", nullptr},
        {"zxaxzxac", "(a+)(b*)c", 1, "ac", "a"},
        {"da", "[^ab]+", 1, "d", nullptr},
        {"yadz", "[^ab]+", 1, "y", nullptr},
        {"caccbyxb", "[^ab]+", 1, "c", nullptr},
        {"bzcyddbcd", "[^ab]+", 1, "zcydd", nullptr},
        {"bydzz", "[^ab]+", 1, "ydzz", nullptr},
        {"bdbx", "[^ab]+", 1, "d", nullptr},
        {"bbbdcz", "(a|ab)(c|bcd)(d*)", 0, "", nullptr},
        {"y", "(a|ab)(c|bcd)(d*)", 0, "", nullptr},
        {"cz", "(a|ab)(c|bcd)(d*)", 0, "", nullptr},
        {"add", "(a|ab)(c|bcd)(d*)", 0, "", nullptr},
        {"bzddy", "(a|ab)(c|bcd)(d*)", 0, "", nullptr},
        {"dycyzzxdc", "(a|ab)(c|bcd)(d*)", 0, "", nullptr},
        {"za", "a.*b", 0, "", nullptr},
        {"zxayy", "a.*b", 0, "", nullptr},
        {"xccyz", "a.*b", 0, "", nullptr},
        {"y", "a.*b", 0, "", nullptr},
        {"ddb", "a.*b", 0, "", nullptr},
        {"z", "a.*b", 0, "", nullptr},
        {"bzbza", "z(y|x)?z", 0, "", nullptr},
        {"da", "z(y|x)?z", 0, "", nullptr},
        {"yyzcaybbz", "z(y|x)?z", 0, "", nullptr},
        {"cbyazdxy", "z(y|x)?z", 0, "", nullptr},
        {"b", "z(y|x)?z", 0, "", nullptr},
        {"czcx", "z(y|x)?z", 0, "", nullptr},
        {"xxzbdzzyb", "[xyz]*[abc]+", 1, "xxzb", nullptr},
        {"dy", "[xyz]*[abc]+", 0, "", nullptr},
        {"bddbyad", "[xyz]*[abc]+", 1, "b", nullptr},
        {"xyxzzcdcy", "[xyz]*[abc]+", 1, "xyxzzc", nullptr},
        {"ayzz", "[xyz]*[abc]+", 1, "a", nullptr},
        {"bb", "[xyz]*[abc]+", 1, "bb", nullptr},
    };
    for (const refcase& c : cases) {
        const std::string m = "regexm(\"" + std::string(c.subject) + "\",\"" + c.pattern + "\")";
        // Stops at the first wrong answer, since the subexpression checks below depend on the
        // match this call leaves behind.
        ASSERT_EQ(num(m), c.match) << m;
        if (!c.match)
            continue;
        EXPECT_EQ(str("regexs(0)"), c.whole) << m;
        // A null entry means group 1 is not read at all, so these rows say nothing about what
        // regexs(1) would return.
        if (c.first) {
            EXPECT_EQ(str("regexs(1)"), c.first) << m;
        }
    }
}

// Nested repetition on a long subject needs time exponential in its length;
// the matcher gives up with an error instead of hanging.
TEST(Regex, HostilePatternsGiveUp)
{
    // The subject is all a's and each pattern needs a b, c or x at the end, so no match exists and
    // backtracking has to try every split. "(a|a)+" alone offers two choices for each a. "(.*)*"
    // has an operand that could be empty, the kind that compilation refuses.
    const char* const patterns[] = {"(a|aa)+b", "((a+)+)+c", "(a|a)+$x", "(.*)*x"};
    const std::string subject(4000, 'a');
    for (const char* p : patterns) {
        out_capture cap;
        auto prog = zaregcomp(p);
        if (!prog)
            continue;  // refused at compile time, also fine
        // Giving up returns 0, the same as no match.
        EXPECT_EQ(zaregexec(prog.get(), subject.c_str()), 0) << p;
        // rfind with position 0 tests for a prefix. It requires an error to have been printed but
        // leaves the wording of the message open.
        EXPECT_EQ(cap.text().rfind("regexp(3): ", 0), 0u) << p << ": " << cap.text();
    }
    // Deep recursion on a long subject ends the same way.
    auto prog = zaregcomp("x(ab)*c");
    ASSERT_NE(prog, nullptr);
    std::string ab = "x";
    // Builds 60001 bytes with no "c" in them, so "(ab)*" can take all 30000 pairs before the final
    // "c" fails.
    for (int i = 0; i < 30000; i++)
        ab += "ab";
    out_capture cap;
    EXPECT_EQ(zaregexec(prog.get(), ab.c_str()), 0);
    // The message is required here too, so a quiet 0 for an ordinary mismatch would fail.
    EXPECT_EQ(cap.text().rfind("regexp(3): ", 0), 0u) << cap.text();
}

}  // namespace
