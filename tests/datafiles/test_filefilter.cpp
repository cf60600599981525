// filefilter: the escape grammar, and copies checked against a plain
// in-memory replacement (left to right, occurrences never overlapping).
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <string>

#include "text_fixture.h"
#include "text_private.h"
#include "zanto/lang/results.h"
// Runs filefilter on scratch files and compares the copy, the return code and the stored results
// with what replaced() computes in memory. The escape parser is first tested alone. The random
// cases then pass through it too, because escaped() turns their search and replacement bytes into
// option text. The remaining tests aim at single risks: a match split by a chunk boundary, a
// refusal that must not touch an existing newfile, and a write that falls short.
int cmd_filefilter(int);

using textfix::scratch;
using textfix::slurp;
using textfix::spit;

namespace {

// The reference: every occurrence of from replaced, scanning on after the
// replaced bytes.
std::string replaced(const std::string& text, const std::string& from, const std::string& to, long* count)
{
    *count = 0;
    // find() with an empty sequence succeeds at p every time and p would not move, so the loop
    // below would never end.
    if (from.empty())
        return text;
    std::string out;
    std::size_t p = 0;
    for (;;) {
        const std::size_t q = text.find(from, p);
        if (q == std::string::npos)
            break;
        out.append(text, p, q - p);
        out += to;
        ++*count;
        // Skips the whole match, so "aaa" searched for "aa" counts once: p goes from 0 to 2 and
        // the last "a" is copied as tail.
        p = q + from.size();
    }
    // p is at most text.size(), where append adds nothing, so a match at the very end needs no
    // special case.
    out.append(text, p, std::string::npos);
    return out;
}

// The option text of a sequence: letters as they are, other bytes by code.
std::string escaped(const std::string& seq)
{
    // An empty replacement still needs an argument inside to(), hence the pair of quotes.
    if (seq.empty())
        return "\"\"";
    std::string out;
    // The unsigned type keeps codes within 0 to 255; a negative char would print with a minus sign
    // and not as a code.
    for (unsigned char ch : seq) {
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
            out += char(ch);
        } else {
            char b[8];
            // Codes are padded to three digits, so a newline becomes \010d. With the terminator
            // that takes six of the eight bytes.
            std::snprintf(b, sizeof b, "\\%03dd", ch);
            out += b;
        }
    }
    return out;
}

TEST(FilefilterEscapes, ResolveOrRefuse)
{
    const struct {
        std::string in;
        int rc;
        std::string out;
    } cases[] = {
        {"\\065d", 0, "A"},         {"\\41h", 0, "A"},
        {"\\12h", 0, "\x12"},  // hexadecimal before the other forms
        {"\\120d", 0, "x"},         {"\\000d", 0, std::string(1, '\0')},
        {"\\BS", 0, "\\"},          {"\\BS065d", 0, "\\065d"},  // a produced backslash starts no escape
        {"\\LQ\\RQ\\Q", 0, "`'\""}, {"\\M\\U\\W\\r\\n\\t", 0, "\r\n\r\n\r\n\t"},
        {"a\\$b", 0, "a$b"},        {"plain", 0, "plain"},
        {"\\256d", 198, ""},        {"\\4ah", 198, ""},  // lower-case hexadecimal digit
        {"\\41x", 198, ""},         {"\\X", 198, ""},
        {"\\B", 198, ""},           {"\\q", 198, ""},
        {"ends\\", 198, ""},
    };
    for (const auto& c : cases) {
        // ffilt_unescape rewrites its argument in place, so it gets a copy and the table row stays
        // usable in the messages.
        std::string t = c.in;
        EXPECT_EQ(ffilt_unescape(t), c.rc) << c.in;
        if (c.rc == 0) {
            EXPECT_EQ(t, c.out) << c.in;
        }
    }
    // A character that is not an upper-case hexadecimal digit gives 0, the same as '0', so the
    // value alone cannot reveal a bad digit.
    const struct {
        char c;
        int v;
    } hex[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 0}, {'g', 0}};
    for (const auto& h : hex)
        EXPECT_EQ(ffilt_hexval(h.c), h.v) << h.c;
}

class Filefilter : public TextTest {};

TEST_F(Filefilter, CopiesMatchTheReference)
{
    const std::string in = scratch("ff_in.bin"), out = scratch("ff_out.bin");
    // A fixed seed makes a failing text come back on the next run.
    std::mt19937 gen(12345);
    // A small alphabet makes near-misses and runs likely.
    auto random_text = [&](std::size_t n, const char* alphabet, std::size_t k) {
        std::string s(n, ' ');
        for (char& ch : s)
            ch = alphabet[gen() % k];
        return s;
    };
    // Several replacements contain their own search sequence, such as "a" to "abcabc" or a newline
    // to "\r\n"; rescanning replaced bytes would never finish or would count too much.
    const struct {
        std::string from, to;
    } pairs[] = {
        {"ab", "X"},
        {"aa", "b"},
        {"aba", ""},
        {"a", "abcabc"},
        {"\r\n", "\n"},
        {"\n", "\r\n"},
        {std::string(1, '\0'), "Z"},
        {std::string(1000, 'a'), "!"},
        {"b", std::string(1023, 'q')},
    };
    for (const auto& p : pairs) {
        for (std::size_t size : {0ul, 1ul, 3071ul, 3072ul, 3073ul, 9000ul, 20000ul}) {
            // The alphabet's length is passed as 5 because its fifth character is a zero byte, at
            // which a string length would stop.
            const std::string text = random_text(size, "ab\r\n\0", 5);
            spit(in, text);
            const std::string fromesc = escaped(p.from), toesc = escaped(p.to);
            ASSERT_EQ(run(cmd_filefilter, in + " " + out + ", from(" + fromesc + ") to(" + toesc + ") replace"), 0)
                << fromesc << " " << output;
            long count = 0;
            // This comparison also fills count, so it has to come before the check of the first
            // stored result.
            EXPECT_EQ(slurp(out), replaced(text, p.from, p.to, &count)) << size;
            EXPECT_EQ(res_store.oldres[1], double(count));
            // The lengths are those of the resolved sequences, not of the option text: "\r\n" is
            // typed as ten characters but counts as 2.
            EXPECT_EQ(res_store.oldres[2], double(p.from.size()));
            EXPECT_EQ(res_store.oldres[3], double(p.to.size()));
        }
    }
}

TEST_F(Filefilter, AMatchAcrossTheChunkBoundary)
{
    const std::string in = scratch("ff_edge.txt"), out = scratch("ff_edge_out.txt");
    // With the boundary at 3072, the three offsets leave two, one and no bytes of XYZ before it.
    for (std::size_t at : {3070ul, 3071ul, 3072ul}) {
        std::string text(6000, '.');
        text.replace(at, 3, "XYZ");
        spit(in, text);
        ASSERT_EQ(run(cmd_filefilter, in + " " + out + ", from(XYZ) to(xyz) replace"), 0);
        std::string want = text;
        want.replace(at, 3, "xyz");
        EXPECT_EQ(slurp(out), want) << at;
        EXPECT_EQ(res_store.oldres[1], 1.0);
    }
    // No occurrence: a byte-identical copy.
    std::string binary;
    // 7 and 256 have no common factor, so each byte value turns up, zero and line ends included.
    for (int k = 0; k < 10000; ++k)
        binary += char(k * 7 % 256);
    spit(in, binary);
    ASSERT_EQ(run(cmd_filefilter, in + " " + out + ", from(\"not there\") to(x) replace"), 0);
    EXPECT_EQ(slurp(out), binary);
    EXPECT_EQ(res_store.oldres[1], 0.0);
}

TEST_F(Filefilter, RefusesBeforeDeleting)
{
    const std::string a = scratch("ff_a.txt"), b = scratch("ff_b.txt");
    spit(a, "abc");
    spit(b, "keep me");
    // A bad escape in either text leaves the existing newfile in place.
    EXPECT_EQ(run(cmd_filefilter, a + " " + b + ", from(a) to(\\4ah) replace"), 198);
    EXPECT_EQ(slurp(b), "keep me");
    EXPECT_EQ(run(cmd_filefilter, a + " " + b + ", from(\\Z) to(b) replace"), 198);
    EXPECT_EQ(slurp(b), "keep me");
    // One file under two spellings, or through a link.
    const std::string dotted = a.substr(0, a.rfind('/')) + "/./" + a.substr(a.rfind('/') + 1);
    EXPECT_EQ(run(cmd_filefilter, a + " " + a + ", from(a) to(b) replace"), 602);
    EXPECT_EQ(run(cmd_filefilter, a + " " + dotted + ", from(a) to(b) replace"), 602);
    EXPECT_NE(output.find("must be different."), std::string::npos);
    // Both spellings lead to the source, so erasing newfile to honour replace would have destroyed
    // the input.
    EXPECT_EQ(slurp(a), "abc");
    EXPECT_EQ(run(cmd_filefilter, a + " " + b + ", from(a) to(b)"), 602);  // exists, no replace
    EXPECT_EQ(run(cmd_filefilter, scratch("ff_none") + " " + b + ", from(a) to(b) replace"), 601);
    // A missing from() or to() is refused, not read as empty; deleting text takes an explicit
    // to("").
    EXPECT_EQ(run(cmd_filefilter, a + " " + b + ", to(b) replace"), 198);
    EXPECT_EQ(run(cmd_filefilter, a + " " + b + ", from(b) replace"), 198);
}

TEST_F(Filefilter, AFailedWriteRemovesNewfile)
{
    // A file-size limit makes the write fall short.
    const std::string a = scratch("ff_w.txt"), b = scratch("ff_w_out.txt");
    spit(a, std::string(5000, 'x'));
    // The command below runs without replace, so a file left by an earlier run would give 602
    // before any write.
    std::remove(b.c_str());
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process; ignored, it lets the
    // write return an error.
    void (*old)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int rc = run(cmd_filefilter, a + " " + b + ", from(x) to(y)");
    // The limit holds for the whole process, so it is lifted before the checks and before other
    // tests write files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);
    EXPECT_EQ(rc, 693);
    EXPECT_EQ(plat_stat(b.c_str()), PLAT_NONE);
}

}  // namespace
