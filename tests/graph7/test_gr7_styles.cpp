// Pieces of the other version-7 styles that can be checked alone: the split
// of a diagonal name of the matrix style at the blank nearest its middle.
#include <gtest/gtest.h>

#include <string>

#include "zanto/graph7/graph7.h"

namespace {

TEST(Gr7Splitname, SplitsAtTheBlankNearestTheMiddleRightFirst)
{
    const struct {
        const char* text;
        const char* first;
        const char* second;
    } cases[] = {
        {"price of cars", "price", "of cars"},  // middle 6: the blank at 5 is nearer than 8
        {"ab cd", "ab", "cd"},                  // the middle itself is the blank
        {"abc de fg", "abc", "de fg"},          // middle 4: the blank at 3 is nearer than 6
        {"aa bb cc dd", "aa bb", "cc dd"},      // middle 5 is a blank
        {"abcd ef gh", "abcd", "ef gh"},        // middle 5 (e): blank at 4 (distance 1) and 7
        {"ab c de", "ab c", "de"},              // middle 3: blanks at 2 and 4, the right one first
        {"nosplit", "nosplit", ""},             // without a blank the whole text stays
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string a, b;
        gr7_splitname(c.text, a, b);
        EXPECT_EQ(a, c.first) << c.text;
        EXPECT_EQ(b, c.second) << c.text;
    }
}

}  // namespace
