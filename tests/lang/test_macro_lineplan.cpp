// Lines cut into literal pieces and plain `name' references (what a loop's
// body line is expanded from pass after pass) against the general expansion:
// random lines of literal text, plain and other references, escapes and
// quotes, over random macro texts (empty ones, texts holding references),
// at several versions and line sizes, each expanded with plans off, then
// twice with plans on (the first pass cuts the plan, the second uses it).
#include <random>
#include <string>
#include <vector>

#include "macro_expand_support.h"

namespace {

class MacroLinePlan : public MacroExpand {
protected:
    void TearDown() override
    {
        mac_lineplans = true;
        MacroExpand::TearDown();
    }
};

Expanded expand_with(bool plans, const std::string& text, std::size_t cap)
{
    mac_lineplans = plans;
    return expand(text, cap);
}

TEST_F(MacroLinePlan, SameLinesAsTheGeneralExpansion)
{
    const std::vector<std::string> pieces = {
        "local s = ",
        " + ",
        "*",
        "`s'",
        "`i'",
        "`n2'",
        "`_u'",
        "`undefined'",
        "`a'`i'",
        "`s'`s'",
        "`",
        "'",
        "$",
        "$a",
        "\\",
        "\\`i'",
        "`\"",
        "\"'",
        "`=1+2'",
        "`++i'",
        "`i++'",
        "`s '",
        "`abcdefghij'",
        "`abcdefghijklmnopqrstuvwxyzabcd'",
        "`abcdefghijklmnopqrstuvwxyzabcde'",
        "x",
        " ",
        "{",
        "}",
        "%s",
        "`:word 1 of a b'",
    };
    const std::vector<std::string> texts = {
        "", "0", "12", "500000500000", "-3.5", "x y", "`i'", "$a", "a\\b", "`", "'", "1 + 2", std::string(300, 'z'),
    };
    const char* names[] = {
        "_s", "_i", "_n2", "__u", "_abcdefghij", "_abcdefghijklmnopqrstuvwxyzabcd", "_abcdefghijklmnopqrstuvwxyzabcde"};
    std::mt19937 rng(20261215);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    int planned = 0;
    for (int round = 0; round < 6000; ++round) {
        interp_state.version = std::vector<int>{820, 820, 820, 650, 300}[pick(5)];
        // Every expansion starts from the same texts: `++i' changes them.
        std::vector<std::string> state;
        for (std::size_t k = 0; k < std::size(names); ++k)
            state.push_back(texts[pick(texts.size())]);
        auto run = [&](bool plans, const std::string& text, std::size_t size) {
            for (std::size_t k = 0; k < std::size(names); ++k)
                mac_set(names[k], state[k].c_str());
            return expand_with(plans, text, size);
        };
        std::string line;
        const std::size_t n = 1 + pick(7);
        for (std::size_t k = 0; k < n; ++k)
            line += pieces[pick(pieces.size())];
        const std::size_t cap = pick(4) == 0 ? 24 + pick(40) : mac_conslen();
        const Expanded general = run(false, line, cap);
        const Expanded first = run(true, line, cap);
        const Expanded again = run(true, line, cap);
        for (const Expanded* e : {&first, &again}) {
            ASSERT_EQ(e->rc, general.rc) << line;
            ASSERT_EQ(e->line, general.line) << line;
            ASSERT_EQ(e->printed, general.printed) << line;
        }
        // The macros' texts change between passes, as a loop's do.
        state[1] = texts[pick(texts.size())];
        const Expanded g2 = run(false, line, cap);
        const Expanded p2 = run(true, line, cap);
        ASSERT_EQ(p2.rc, g2.rc) << line;
        ASSERT_EQ(p2.line, g2.line) << line;
        ASSERT_EQ(p2.printed, g2.printed) << line;
        planned += line.find('`') != std::string::npos;
    }
    EXPECT_GT(planned, 1000);
}

TEST_F(MacroLinePlan, LoopBodyLineAcrossPasses)
{
    mac_set("_s", "0");
    for (int i = 1; i <= 300; ++i) {
        mac_set("_i", std::to_string(i).c_str());
        const Expanded e = expand_with(true, " local s = `s' + `i'", mac_conslen());
        ASSERT_EQ(e.rc, 0);
        ASSERT_EQ(e.line, " local s = " + std::string(mac_find("_s")) + " + " + std::to_string(i));
        mac_set("_s", std::to_string(i * (i + 1) / 2).c_str());
    }
    // An empty text, then one holding a reference: the general expansion.
    mac_set("_i", "");
    EXPECT_EQ(expand_with(true, " local s = `s' + `i'", mac_conslen()).line, " local s = 45150 + ");
    mac_set("_i", "`s'");
    EXPECT_EQ(expand_with(true, " local s = `s' + `i'", mac_conslen()).line, " local s = 45150 + 45150");
    // Twenty-one references to an empty text in a row are too many at one
    // position.
    mac_set_empty("_i");
    std::string many;
    for (int k = 0; k < 21; ++k)
        many += "`i'";
    const Expanded general = expand_with(false, many, mac_conslen());
    const Expanded planned = expand_with(true, many, mac_conslen());
    EXPECT_EQ(general.rc, 920);
    EXPECT_EQ(planned.rc, general.rc);
    EXPECT_EQ(planned.printed, general.printed);
}

}  // namespace
