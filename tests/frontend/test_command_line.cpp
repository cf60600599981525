// The command-history ring and the rules of the command line: recall
// positions, Tab completion of variable names, function-key macros, and
// editing by characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "data/data_fixture.h"
#include "zanto/frontend/console.h"
#include "zanto/lang/macros.h"

namespace {

std::string entry(int n, std::size_t size = 70000)
{
    std::vector<char> buf(size);
    revw_histget(n, buf.data(), buf.size());
    return buf.data();
}

TEST(HistoryRing, StartsWithOneBlankEntry)
{
    ASSERT_EQ(revw_histinit(), 0);
    EXPECT_EQ(entry(0), " ");
    EXPECT_EQ(entry(1), "");
    EXPECT_EQ(entry(-1), "");
}

TEST(HistoryRing, NewestFirstThenTheBlankThenNothing)
{
    ASSERT_EQ(revw_histinit(), 0);
    for (const char* c : {"a", "b", "c"})
        revw_histadd(c);
    const std::vector<std::string> want = {"c", "b", "a", " ", "", ""};
    for (std::size_t n = 0; n < want.size(); ++n)
        EXPECT_EQ(entry(static_cast<int>(n)), want[n]) << n;
    // A short buffer takes the beginning.
    EXPECT_EQ(entry(0, 1), "");
    revw_histadd("describe price");
    EXPECT_EQ(entry(0, 5), "desc");
    // An empty text is an entry of its own.
    revw_histadd("");
    EXPECT_EQ(entry(0), "");
    EXPECT_EQ(entry(1), "describe price");
}

TEST(HistoryRing, AWrappedRingGivesOnlyWholeEntries)
{
    ASSERT_EQ(revw_histinit(), 0);
    const std::size_t ring = mac_conslen() + 1;
    // 100-byte entries, numbered, well past the ring's size.
    auto text = [](int i) {
        std::string s = "e" + std::to_string(100000 + i);
        return s + std::string(100 - s.size(), 'x');
    };
    const int count = static_cast<int>(3 * ring / 101);
    for (int i = 0; i < count; ++i)
        revw_histadd(text(i).c_str());
    int n = 0;
    for (;; ++n) {
        const std::string e = entry(n);
        if (e.empty())
            break;
        ASSERT_EQ(e, text(count - 1 - n)) << n;
    }
    // As many whole entries as fit in the ring with their terminators.
    EXPECT_EQ(n, static_cast<int>((ring - 1) / 101));
    EXPECT_EQ(entry(n + 1), "");
}

TEST(CommandLineRecall, IndexRulesOfPageUpAndDown)
{
    ASSERT_EQ(revw_histinit(), 0);
    cmdline = cmdline_t{};
    // With an empty history: the blank first, then empty texts.
    cmdline_recall(+1);
    EXPECT_EQ(cmdline.text, " ");
    cmdline_recall(+1);
    EXPECT_EQ(cmdline.text, "");
    cmdline_recall(-1);
    EXPECT_EQ(cmdline.text, " ");
    cmdline_recall(-1);  // from index 0: empty, and nothing recalled
    EXPECT_EQ(cmdline.text, "");
    EXPECT_EQ(cmdline.recall, -1);
    revw_histadd("display 11");
    revw_histadd("display 22");
    cmdline_recall(+1);
    EXPECT_EQ(cmdline.text, "display 22");
    EXPECT_EQ(cmdline.caret, cmdline.text.size());
    cmdline_recall(+1);
    EXPECT_EQ(cmdline.text, "display 11");
    // No upper bound: as many PgDn as PgUp lead back.
    for (int i = 0; i < 5; ++i)
        cmdline_recall(+1);
    EXPECT_EQ(cmdline.recall, 6);
    EXPECT_EQ(cmdline.text, "");
    for (int i = 0; i < 4; ++i)
        cmdline_recall(-1);
    EXPECT_EQ(cmdline.text, " ");
    cmdline_recall(-1);
    EXPECT_EQ(cmdline.text, "display 11");
    cmdline_recall(-1);
    EXPECT_EQ(cmdline.text, "display 22");
}

TEST(CommandLineEditing, CharactersAreWholeUtf8Sequences)
{
    cmdline = cmdline_t{};
    cmdline_insert("a\xC3\xA9\xE4\xB8\xAD"
                   "b");  // a é 中 b
    cmdline_left();
    EXPECT_EQ(cmdline.caret, 6u);
    cmdline_left();
    EXPECT_EQ(cmdline.caret, 3u);
    cmdline_backspace();
    EXPECT_EQ(cmdline.text, "a\xE4\xB8\xAD"
                            "b");
    EXPECT_EQ(cmdline.caret, 1u);
    cmdline_delete();
    EXPECT_EQ(cmdline.text, "ab");
    cmdline_right();
    cmdline_right();
    cmdline_right();
    EXPECT_EQ(cmdline.caret, 2u);
    // The line holds at most the longest command line.
    cmdline_settext(std::string(mac_conslen() + 10, 'x'));
    EXPECT_EQ(cmdline.text.size(), mac_conslen() - 1);
    cmdline.caret = 0;
    cmdline_insert("y");
    EXPECT_EQ(cmdline.text.size(), mac_conslen() - 1);
    EXPECT_EQ(cmdline.text[0], 'x');
}

class Completion : public DataStore {
protected:
    void vars(const std::vector<const char*>& names)
    {
        for (const char* n : names)
            ASSERT_EQ(var_add(n, 1), 0) << n;
    }
    static std::string complete(const std::string& text, std::size_t caret, bool* refused = nullptr)
    {
        bool r = false;
        const std::string add = cmdw_completion(text, caret, r);
        if (refused)
            *refused = r;
        return add;
    }
};

TEST_F(Completion, CommonBeginningOfTheMatchingNames)
{
    struct tab_case {
        std::vector<const char*> names;
        std::string text;
        std::string add;
    };
    const std::vector<tab_case> cases = {
        {{"price", "prime"}, "list pri", ""},  {{"price", "price2"}, "list pri", "ce"}, {{"price"}, "list pri", "ce "},
        {{"price", "mpg"}, "list pri", "ce "}, {{"price"}, "list ", "price"},      // an empty word, one variable
        {{"price", "mpg"}, "list ", ""},                                           // an empty word, more than one
        {{"price", "mpg"}, "list (m", "pg "},                                      // "(" ends a word
        {{"price", "mpg"}, "gen y=m", "pg "},  {{"price", "mpg"}, "list Pr", ""},  // names match case by case
        {{"price", "mpg"}, "list price", " "}, {{"price", "mpg"}, "list z", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ds_freearea();
        ds_freetables();
        nobj_freeall();
        init(1048576);
        vars(c.names);
        EXPECT_EQ(complete(c.text, c.text.size()), c.add);
    }
}

TEST_F(Completion, AtTheCaretAndWithLongWords)
{
    vars({"price", "mpg"});
    EXPECT_EQ(complete("display pric*2", 12), "e ");
    // The word is taken from at most 32 characters before the caret: 32 or
    // more without a delimiter is refused.
    bool refused = false;
    EXPECT_EQ(complete("list " + std::string(31, 'p'), 36, &refused), "");
    EXPECT_FALSE(refused);
    EXPECT_EQ(complete("list " + std::string(32, 'p'), 37, &refused), "");
    EXPECT_TRUE(refused);
    EXPECT_EQ(complete("list " + std::string(40, 'p'), 45, &refused), "");
    EXPECT_TRUE(refused);
}

TEST(FunctionKeys, MacroTextsAndTheirEnds)
{
    nobj_init();
    mac_set("F4", "describe;");
    mac_set("F6", "use ");
    EXPECT_EQ(cmdw_fkeytext(4), "describe\r");
    EXPECT_EQ(cmdw_fkeytext(6), "use ");
    EXPECT_EQ(cmdw_fkeytext(9), "");
}

}  // namespace
