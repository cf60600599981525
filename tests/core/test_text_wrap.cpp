// Word-wrapping of texts into pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zanto/core/textwrap.h"

namespace {

std::vector<std::string> pieces(const char* text, int width, bool hardcut)
{
    std::vector<std::string> out;
    char buf[256];
    for (int k = 1; k < 50; ++k) {
        tab_textpiece(buf, sizeof buf, k, width, text, hardcut);
        if (!buf[0])
            break;
        out.push_back(buf);
    }
    return out;
}

struct wrap_case {
    const char* text;
    int width;
    bool hardcut;
    std::vector<std::string> expected;
};

TEST(TextWrap, PiecesFollowTheWrapRules)
{
    const std::vector<wrap_case> cases = {
        {"", 10, true, {}},
        {"   ", 10, true, {}},
        {"short", 10, true, {"short"}},
        {"exactly ten", 11, true, {"exactly ten"}},
        // the character at the width is a blank: the piece ends before it
        {"abcde fghij", 5, true, {"abcde", "fghij"}},
        // a blank found searching back from the width
        {"ab cdefg hi", 6, true, {"ab", "cdefg", "hi"}},
        // a word longer than the width: cut with hard cut, else whole
        {"abcdefghij xy", 4, true, {"abcd", "efgh", "ij", "xy"}},
        {"abcdefghij xy", 4, false, {"abcdefghij", "xy"}},
        // leading and repeated blanks are skipped between pieces
        {"  a   b  ", 1, true, {"a", "b"}},
        // the dataset label of 33 characters at width 31
        {"a dataset label of thirty-three c", 31, true, {"a dataset label of thirty-three", "c"}},
        {"a label of forty characters, wrapped ok.", 31, true, {"a label of forty characters,", "wrapped ok."}},
    };
    for (const wrap_case& c : cases)
        EXPECT_EQ(pieces(c.text, c.width, c.hardcut), c.expected) << '"' << c.text << "\" width " << c.width;
}

TEST(TextWrap, OutOfRangePiecesAndLineCounts)
{
    char buf[8];
    EXPECT_STREQ(tab_textpiece(buf, sizeof buf, 0, 5, "abc", true), "");
    EXPECT_STREQ(tab_textpiece(buf, sizeof buf, -1, 5, "abc", true), "");
    EXPECT_STREQ(tab_textpiece(buf, sizeof buf, 2, 5, "abc", true), "");
    // the destination size limits the copy
    EXPECT_STREQ(tab_textpiece(buf, sizeof buf, 1, 20, "abcdefghijkl", true), "abcdefg");
    EXPECT_EQ(tab_textlines("", 5), 1);
    EXPECT_EQ(tab_textlines("abc", 5), 1);
    EXPECT_EQ(tab_textlines("abcdefghij xy", 4), 4);
}

}  // namespace
