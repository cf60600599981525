// Row and column names: splitting eq:op.name text, lookups by name and by
// equation, equation runs, and the subscripts of the older submatrix form.
#include "matrix_fixture.h"
#include "zanto/data/command_record.h"

using namespace mattest;

using MatStripes = MatrixTest;

// Whichever of "." and ":" comes first decides how the text is cut. No colon leaves the equation
// empty, whereas a leading colon yields "_", so a caller can tell an unnamed equation from one not
// given.
TEST_F(MatStripes, SplittingText)
{
    struct {
        const char* text;
        // With validation off, the operator part is copied unchecked, which is how "a" passes as
        // an operator in "a.b:c".
        bool validate;
        const char *eq, *op, *name;
    } cases[] = {
        {"L.gdp", true, "", "L", "gdp"},      {"price:gdp", true, "price", "", "gdp"},
        {":gdp", true, "_", "", "gdp"},       {"a.b:c", false, "", "a", "b:c"},     // the "." comes first: no equation
        {"eq:L2D.x", true, "eq", "L2D", "x"}, {"eq:d.l.x", true, "eq", "LD", "x"},  // canonical operator text
        {"\"quoted", true, "", "", "quoted"}, {"eq:", true, "eq", "", ""},
    };
    for (auto& c : cases) {
        // The equation and name buffers hold 32 characters and the terminator.
        char e[33], o[20], n[33];
        ASSERT_EQ(expr_splitstripe(c.text, e, o, n, c.validate), 0) << c.text;
        EXPECT_STREQ(e, c.eq) << c.text;
        EXPECT_STREQ(o, c.op) << c.text;
        EXPECT_STREQ(n, c.name) << c.text;
    }
    char e[33], o[20], n[33];
    out_capture cap;
    // The equation here has 33 characters, one more than fits, so it is refused instead of cut
    // short.
    EXPECT_EQ(expr_splitstripe("abcdefghijabcdefghijabcdefghijabc:x", e, o, n, true), 198);
    EXPECT_EQ(expr_splitstripe("Q.x", e, o, n, true), 198);
}

// Positions count from 1. A full name gives its position and a last of -1; an equation alone gives
// both ends of its run, even when that run is one column long, as "other:" with 4 and 4 shows.
TEST_F(MatStripes, LookupByNameAndEquation)
{
    put("A", 1, 4, {1, 2, 3, 4});
    std::vector<mat_stripe> cols = {mat_stripe_make(nullptr, nullptr, "gdp"), mat_stripe_make("price", nullptr, "gdp"),
                                    mat_stripe_make("price", "L", "gdp"), mat_stripe_make("other", nullptr, "x")};
    ASSERT_EQ(mat_stripe_write("A", MAT_NS_USER, 1, cols), 0);
    struct {
        const char* text;
        int rc, first, last;
    } cases[] = {
        {"gdp", 0, 1, -1},  // only the entry without an equation
        {"price:gdp", 0, 2, -1}, {"price:L.gdp", 0, 3, -1},
        {"_:gdp", 0, 1, -1},     {"price:", 0, 2, 3},  // the equation's run
        {"other:", 0, 4, 4},     {"x", 111, 0, 0},     // x exists only inside an equation
        {"none:", 111, 0, 0},
    };
    for (auto& c : cases) {
        int f = 0, l = 0;
        out_capture cap;
        // The 11 selects the column stripe. The outputs are checked only on success, since a
        // failed lookup promises nothing about them.
        EXPECT_EQ(mat_stripefind("A", &f, &l, 11, c.text), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(f, c.first) << c.text;
            EXPECT_EQ(l, c.last) << c.text;
        }
    }
    {
        out_capture cap;
        int f = 0, l = 0;
        mat_stripefind("A", &f, &l, 11, "x");
        EXPECT_EQ(cap.text(), "x not found\n");
        cap.clear();
        mat_stripefind("A", &f, &l, 11, "none:");
        EXPECT_EQ(cap.text(), "equation none not found\n");
    }
    // By index: a range where a single position is wanted is 198.
    double first = 0, last = 0;
    // The dimension counts from 1 here, so 2 means columns, while mat_stripe_write above uses 1
    // for them.
    EXPECT_EQ(mat_stripeindex("mA", 2, "price:", &first, &last), 0);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
    out_capture cap;
    // A null last pointer asks for a single position. "price:" covers columns 2 to 3 and is
    // refused, but "other:" covers column 4 alone and is accepted.
    EXPECT_EQ(mat_stripeindex("mA", 2, "price:", &first, nullptr), 198);
    EXPECT_EQ(mat_stripeindex("mA", 2, "other:", &first, nullptr), 0);
    EXPECT_EQ(first, 4);
}

// A run is a stretch of neighbouring entries with the same equation, so a, a, b, a makes three
// runs. "a" finds only the first, 0 to 1; the later one at 3 is reached as "#3". Empty text means
// the first run.
TEST_F(MatStripes, EquationRuns)
{
    const std::vector<mat_stripe> s = {mat_stripe_make("a", nullptr, "x"), mat_stripe_make("a", nullptr, "y"),
                                       mat_stripe_make("b", nullptr, "x"), mat_stripe_make("a", nullptr, "z")};
    struct {
        const char* text;
        int rc, first, last;
    } cases[] = {{"", 0, 0, 1},   {"a", 0, 0, 1},    {"b", 0, 2, 2},   {"#2", 0, 2, 2},
                 {"#3", 0, 3, 3}, {"#4", 111, 0, 0}, {"c", 111, 0, 0}, {"#x", 198, 0, 0}};
    for (auto& c : cases) {
        int f = -1, l = -1;
        out_capture cap;
        // These positions count from 0, as they index the array directly, unlike those from
        // mat_stripefind.
        EXPECT_EQ(mat_eqfind(&f, &l, c.text, 4, s.data()), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(f, c.first) << c.text;
            EXPECT_EQ(l, c.last) << c.text;
        }
    }
}

// Subscripts count from 1, and an open end comes back as MAT_OPENEND for the caller to resolve.
// The columns of A are not consulted for numbers: 39 passes although there are only 5, so the
// caller must check the range against the matrix. Quoted names are looked up and may start a
// range.
TEST_F(MatStripes, OlderSubscripts)
{
    put("A", 5, 5, std::vector<double>(25, 1.0));
    struct {
        const char* text;
        int rc, first, last;
    } cases[] = {
        {".", 0, 1, MAT_OPENEND}, {"2", 0, 2, 2},         {"2..4", 0, 2, 4},   {"2...", 0, 2, MAT_OPENEND},
        {"\"c3\"", 0, 3, 3},      {"\"c2\"..4", 0, 2, 4}, {"3..2", 198, 0, 0}, {"0", 198, 0, 0},
        {"2.4", 198, 0, 0},       {"40", 908, 0, 0},      {"39", 0, 39, 39},
    };
    for (auto& c : cases) {
        // mat_subscript takes no text argument; it reads from the token stream, which must be
        // started on the case's text first.
        tok_begin(c.text);
        int f = 0, l = 0;
        out_capture cap;
        EXPECT_EQ(mat_subscript("A", 11, &f, &l), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(f, c.first) << c.text;
            EXPECT_EQ(l, c.last) << c.text;
        }
    }
}

TEST_F(MatStripes, AbsentStripeReadsAsPositions)
{
    char e[33], o[20], n[33];
    // With no stripe, the name is made from the position, so 3 reads as "_3" with no equation or
    // operator.
    mat_stripeget(nullptr, 3, e, o, n);
    EXPECT_STREQ(e, "");
    EXPECT_STREQ(o, "");
    EXPECT_STREQ(n, "_3");
    // An equation given as "_" is stored empty.
    mat_stripe s;
    // Storing "_" as empty keeps one form for "no equation", so the full text is "x" and not
    // "_:x".
    mat_stripeset(&s, 0, "_", nullptr, "x");
    EXPECT_EQ(mat_stripe_full(s), "x");
}
