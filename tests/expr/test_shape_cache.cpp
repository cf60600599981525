// The compiler's cache of numbers-only shapes against the full compilation:
// random texts of numbers, operators, brackets and blanks (well formed or
// not, with missing values, over-long and malformed numbers, letters that
// make a text ineligible) are compiled once with the cache primed by a text
// of the same shape and other numbers, and once after the cache is
// forgotten.  Return code, messages, code words, constant pool, kind and
// value must agree bit for bit, at several versions, kinds, constraint
// modes and depth limits, with constants already in the pool.  Fixed seed.
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "expr_internal.h"
#include "expr_test_util.h"

using namespace exprtest;

namespace {

struct textgen {
    std::mt19937 rng{20261214};
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    std::string number()
    {
        static const char* nums[] = {
            "0",
            "1",
            "2",
            "7",
            "10",
            "3.25",
            ".5",
            "1.",
            "007",
            "500000500000",
            "999999999999999",
            "1000000000000000",
            "123456789012345678901234",
            "1234567890123456789012345",
            ".",
            "1.2.3",
            "..",
            "0.1",
            "2.5",
            "4",
            "16",
            "0000000000000000000000001",
        };
        return nums[pick(int(std::size(nums)))];
    }
    std::string blank() { return pick(4) == 0 ? " " : ""; }

    std::string expr(int depth)
    {
        if (depth <= 0 || pick(4) == 0)
            return number();
        switch (pick(9)) {
        case 0:
        case 1:
        case 2: {
            static const char* ops[] = {"+", "-", "*", "/", "^", "==", "!=", "~=", "<", ">", "<=", ">=", "&", "|"};
            return expr(depth - 1) + blank() + ops[pick(int(std::size(ops)))] + blank() + expr(depth - 1);
        }
        case 3:
        case 4: return "(" + blank() + expr(depth - 1) + blank() + ")";
        case 5: {
            static const char* pre[] = {"-", "!", "~", "--"};
            return pre[pick(int(std::size(pre)))] + expr(depth - 1);
        }
        case 6: {
            // Damage: a missing operand, an unbalanced bracket, a doubled operator.
            static const char* bad[] = {"+", "(", ")", "**", "=", "^"};
            const std::string b = bad[pick(int(std::size(bad)))];
            return pick(2) ? expr(depth - 1) + b : b + expr(depth - 1);
        }
        case 7: {
            // Not numbers-only: compiled the full way every time.
            static const char* other[] = {"1e5", "_pi", "abs(-2)", "2x", ".a", "1.0X-1", "\"s\""};
            return expr(depth - 1) + "+" + other[pick(int(std::size(other)))];
        }
        default: return expr(depth - 1) + "*" + expr(depth - 1);
        }
    }

    // The same text with every run of digits and periods replaced by
    // another number: the same shape.
    std::string sibling(const std::string& t)
    {
        std::string out;
        for (size_t i = 0; i < t.size();) {
            if ((t[i] >= '0' && t[i] <= '9') || t[i] == '.') {
                size_t j = i;
                while (j < t.size() && ((t[j] >= '0' && t[j] <= '9') || t[j] == '.'))
                    j++;
                out += number();
                i = j;
            } else {
                out += t[i++];
            }
        }
        return out;
    }
};

struct outcome {
    compiled c;
    std::vector<uint64_t> pool;  // the constants as bits
    uint64_t value = 0;
};

// Compiles text into pools that already hold the constants of pre.
outcome run(const std::string& text, int kind, const std::vector<double>& pre)
{
    expr_resetpools();
    for (double v : pre)
        expr_addconst(v);
    outcome o;
    o.c = compile(text, kind, false);
    for (int i = 0; i < expr_state.nconst; i++)
        o.pool.push_back(std::bit_cast<uint64_t>(expr_state.consts[i]));
    if (o.c.rc == 0 && o.c.rec.kind == 0)
        o.value = std::bit_cast<uint64_t>(expr_evalnum(&o.c.rec, 1));
    return o;
}

struct settings_guard {
    int depth = expr_state.maxdepth;
    ~settings_guard()
    {
        expr_state.maxdepth = depth;
        expr_state.cnsmode = false;
        expr_resetpools();
    }
};

}  // namespace

TEST(ExprShapeCache, AgreesWithTheFullCompilation)
{
    make_dataset({{"x", DS_DOUBLE}}, 3);
    settings_guard keep;
    textgen g;
    const long hits_before = expr_shapes_hits();
    int compiled_ok = 0;
    for (int n = 0; n < 3000; n++) {
        static const int versions[] = {820, 500, 400, 100};
        static const int kinds[] = {EXPR_KIND_NUM, EXPR_KIND_ANY, EXPR_KIND_STR};
        version_guard vg(versions[g.pick(4)]);
        const int kind = kinds[g.pick(3)];
        expr_state.cnsmode = g.pick(8) == 0;
        expr_state.maxdepth = g.pick(6) == 0 ? 3 + g.pick(4) : 1000;
        std::vector<double> pre;
        for (int k = g.pick(4); k > 0; k--)
            pre.push_back(g.pick(3) == 0 ? 2.0 : g.pick(100) / 4.0);
        if (g.pick(20) == 0)  // a pool nearly full
            for (int k = 0; k < EXPR_MAXCONST - 3; k++)
                pre.push_back(1000.0 + k);
        const std::string text = g.expr(1 + g.pick(5));

        expr_shapes_forget();
        const outcome full = run(text, kind, pre);
        expr_shapes_forget();
        run(g.sibling(text), kind, pre);  // keeps the shape when it compiles
        const outcome cached = run(text, kind, pre);

        const std::string what =
            text + " (version " + std::to_string(interp_state.version) + ", kind " + std::to_string(kind) + ")";
        ASSERT_EQ(cached.c.rc, full.c.rc) << what;
        EXPECT_EQ(cached.c.msg, full.c.msg) << what;
        if (full.c.rc == 0) {
            compiled_ok++;
            EXPECT_EQ(words(cached.c.rec), words(full.c.rec)) << what;
            EXPECT_EQ(cached.c.rec.kind, full.c.rec.kind) << what;
            EXPECT_EQ(cached.c.rec.tmpmat, full.c.rec.tmpmat) << what;
            EXPECT_EQ(cached.c.rec.lastsum, full.c.rec.lastsum) << what;
            EXPECT_EQ(cached.value, full.value) << what;
        }
        EXPECT_EQ(cached.pool, full.pool) << what;
    }
    EXPECT_GT(compiled_ok, 500);
    EXPECT_GT(expr_shapes_hits() - hits_before, 300);  // the cache was used
}

TEST(ExprShapeCache, SettingsThatChangeTheCodeAreInTheKey)
{
    settings_guard keep;
    // The same shape at two versions: "-" binds more loosely than "^" from
    // version 5 on.
    {
        version_guard vg(820);
        EXPECT_EQ(num("-2^2"), -4);
    }
    {
        version_guard vg(400);
        EXPECT_EQ(num("-3^2"), 9);
    }
    {
        version_guard vg(820);
        EXPECT_EQ(num("-3^2"), -9);
    }
    // A depth limit met by a shape that compiled before.
    EXPECT_EQ(num("9+(8+(7+(6+5)))"), 35);
    expr_state.maxdepth = 3;
    EXPECT_EQ(compile("1+(2+(3+(4+5)))", EXPR_KIND_NUM).rc, 130);
    expr_state.maxdepth = 1000;
    // A string asked for: the numbers-only shape is a type mismatch.
    EXPECT_EQ(compile("7+8", EXPR_KIND_STR).rc, 109);
    EXPECT_EQ(num("7+8"), 15);
}

TEST(ExprShapeCache, ForgettingDropsTheShapeFoundLast)
{
    settings_guard keep;
    expr_shapes_forget();
    EXPECT_EQ(num("1+2"), 3);
    const long hits = expr_shapes_hits();
    EXPECT_EQ(num("4+5"), 9);  // the shape found last
    EXPECT_EQ(expr_shapes_hits(), hits + 1);
    EXPECT_EQ(num("(4)-5"), -1);  // another shape, then the first again
    EXPECT_EQ(num("10+11"), 21);
    EXPECT_EQ(expr_shapes_hits(), hits + 2);
    expr_shapes_forget();
    EXPECT_EQ(num("6+7"), 13);  // compiled afresh
    EXPECT_EQ(expr_shapes_hits(), hits + 2);
    EXPECT_EQ(num("8+9"), 17);
    EXPECT_EQ(expr_shapes_hits(), hits + 3);
}
