// The uniform generator, its state text and `set seed`.
//
// Reference values come from an independent re-implementation of the
// combined generator in Python (arbitrary-precision integers reduced mod 2^32).
#include <gtest/gtest.h>

#include <string>

#include "expr_test_util.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/expr/rng.h"

using namespace exprtest;

namespace {

// Runs `set seed <args>` and returns the code, with the printed text.
int setseed(const std::string& args, std::string* printed = nullptr)
{
    // Has to exist before the command runs, so that its messages are caught, and until the text
    // has been copied out below.
    out_capture cap;
    // rng_setseed takes no argument; it reads the text that is handed to the tokenizer here.
    tok_begin(args.c_str());
    const int rc = rng_setseed();
    if (printed)
        *printed = cap.text();
    return rc;
}

// An X, 32 hex digits of state and 4 check digits, 37 characters in all. The first eight digits,
// 075bcd15, are 123456789 in hex.
const char* const STARTUP = "X075bcd151f123bb5159a55e50022865746ad";

TEST(RandomNumbers, StartupStateAndFirstDraws)
{
    // The generator state is global, so it is set here to make the draws independent of the tests
    // that ran before.
    rng_state = rng_default_state;
    EXPECT_EQ(rng_statetext(), STARTUP);
    char head[34];
    // copy() adds no terminator, so the next line does. The 33 characters are the X and the state
    // digits; their hash, 18093, is 0x46ad, the four check digits at the end of STARTUP.
    std::string(STARTUP).copy(head, 33);
    head[33] = '\0';
    EXPECT_EQ(rng_hashstr(head), 18093u);
    EXPECT_EQ(num("uniform()"), 0.13698407844640315);
    EXPECT_EQ(num("uniform()"), 0.6432206679601222);
    // set seed 123456789 restores the start-up state exactly.
    EXPECT_EQ(setseed("123456789"), 0);
    EXPECT_EQ(rng_statetext(), STARTUP);
    EXPECT_EQ(rng_uniform(), 0.13698407844640315);
    EXPECT_EQ(rng_uniform(), 0.6432206679601222);
}

TEST(RandomNumbers, SeedFromNumber)
{
    // The sign of the seed is ignored, so all three rows want the same draw and the same state.
    struct scase {
        const char* arg;
        double draw;        // the first draw after the seed
        const char* state;  // the state after that draw
    };
    const scase cases[] = {
        {"42", 0.143580379197374, "Xb7c0da2db385fb58740ad984d30845703a00"},
        {"-42", 0.143580379197374, "Xb7c0da2db385fb58740ad984d30845703a00"},
        {"+42", 0.143580379197374, "Xb7c0da2db385fb58740ad984d30845703a00"},
    };
    for (const scase& c : cases) {
        ASSERT_EQ(setseed(c.arg), 0) << c.arg;
        // The draw must come before the state is read, because the expected text is the state
        // after one draw.
        EXPECT_DOUBLE_EQ(rng_uniform(), c.draw) << c.arg;
        EXPECT_EQ(rng_statetext(), c.state) << c.arg;
    }
}

TEST(RandomNumbers, DrawsLieInUnitInterval)
{
    // A fixed seed keeps the 10000 draws the same on each run.
    rng_seednum(7);
    for (int i = 0; i < 10000; i++) {
        const double u = rng_uniform();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}

TEST(RandomNumbers, StateTextRestoresSequence)
{
    rng_seednum(2026);
    rng_uniform();
    // Saved after one draw, so the text describes a state in mid-sequence and not a fresh seed.
    const std::string saved = rng_statetext();
    double next[3];
    for (double& d : next)
        d = rng_uniform();
    // Moves the generator well past the three recorded draws, so they can only come back through
    // the restored text.
    for (int i = 0; i < 50; i++)
        rng_uniform();
    ASSERT_EQ(setseed(saved), 0);
    for (double d : next)
        EXPECT_EQ(rng_uniform(), d);
}

TEST(RandomNumbers, InvalidStateTextsAreRefused)
{
    rng_state = rng_default_state;
    std::string good = STARTUP;
    std::string digit = good;
    // Picks a digit that differs from the one in place, so the text is changed even if STARTUP is
    // edited. The check digits stay as they were and no longer fit.
    digit[5] = digit[5] == '0' ? '1' : '0';
    std::string upper = good;
    upper[3] = 'B';  // "075bcd..." with an upper-case digit
    std::string badcheck = good;
    // Index 36 is the last check digit; here the state digits are right and only the check is
    // wrong.
    badcheck[36] = badcheck[36] == '0' ? '1' : '0';
    // The last three texts have the wrong length: one character short, one too long, and the bare
    // X.
    const std::string cases[] = {digit, upper, badcheck, good.substr(0, 36), good + "0", "X"};
    for (const std::string& s : cases) {
        std::string printed;
        // Moves the state on before each case, so that a refused text that still altered the
        // generator would show in the comparison below.
        rng_uniform();
        const std::string before = rng_statetext();
        EXPECT_EQ(setseed(s, &printed), 198) << s;
        EXPECT_NE(printed.find("'" + s + "'"), std::string::npos) << printed;
        EXPECT_NE(printed.find("is an invalid set-seed code"), std::string::npos) << printed;
        EXPECT_EQ(rng_statetext(), before) << "state unchanged after " << s;
        // rng_loadstate returns true when it refuses the text and false when it loads it, as the
        // last line of the test shows.
        EXPECT_TRUE(rng_loadstate(s.c_str())) << s;
    }
    EXPECT_FALSE(rng_loadstate(good.c_str()));
}

TEST(RandomNumbers, SetSeedSyntaxErrors)
{
    struct ecase {
        const char* args;
        const char* message;
    };
    // The first bad token is the one quoted. In "12 13" and "12," the number is accepted and what
    // follows it is refused; in the other rows no whole number is found.
    const ecase cases[] = {
        {"1e3", "'1e3' found where number expected"}, {"12 13", "'13' found where nothing expected"},
        {"", "nothing found where number expected"},  {"abc", "'abc' found where number expected"},
        {"1.5", "'1.5' found where number expected"}, {"12,", "',' found where nothing expected"},
    };
    for (const ecase& c : cases) {
        std::string printed;
        EXPECT_EQ(setseed(c.args, &printed), 198) << c.args;
        EXPECT_NE(printed.find(c.message), std::string::npos) << c.args << ": " << printed;
    }
    std::string printed;
    // Ninety digits are refused as not being a number, with the same code, and are not cut to fit.
    EXPECT_EQ(setseed(std::string(90, '1'), &printed), 198);
    EXPECT_NE(printed.find("found where number expected"), std::string::npos) << printed;
}

TEST(RandomNumbers, HexBytes)
{
    // Four bytes make eight digits, and the zeroed ninth char ends the string. The leading zero
    // must be kept, since the state text has fixed positions.
    char buf[9] = {};
    rng_hexbytes(buf, 4, 0x075bcd15u);
    EXPECT_STREQ(buf, "075bcd15");
    char two[5] = {};
    rng_hexbytes(two, 2, 18093u);
    EXPECT_STREQ(two, "46ad");
}

}  // namespace
