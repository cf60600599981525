// Display abbreviation of variable names.
#include <string>

#include "parse_fixture.h"

namespace {

class Abbrev : public ParseTest {};

TEST_F(Abbrev, Forms)
{
    make_data({{"population1990", DS_FLOAT},
               {"population2000", DS_FLOAT},
               {"averyverylongname", DS_FLOAT},
               {"short", DS_FLOAT},
               {"aaaaaaaaaa", DS_FLOAT},
               {"aaaaaaaaaaa", DS_FLOAT}});
    struct Case {
        const char* name;
        int width;
        const char* result;
    } cases[] = {
        {"population1990", 12, "populat~1990"},
        {"population2000", 12, "populat~2000"},
        {"short", 12, "short"},
        {"short", 5, "short"},
        {"averyverylongname", 8, "averyv~e"},
        {"averyverylongname", 2, "ave~e"},  // width raised to 5
        {"aaaaaaaaaa", 5, "aaa.."},         // every candidate is ambiguous
        {"population1990", 14, "population1990"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(prs_varname_abbrev(c.name, c.width), c.result) << c.name << " " << c.width;
}

TEST_F(Abbrev, MiddleForm)
{
    // Names that share their first and last characters and a long common
    // start, so that neither the prefix-suffix forms nor a trailing number
    // can tell them apart; the middle of the name can.
    make_data({{"xcomAAAAAAAAyyyz", DS_FLOAT}, {"xcomBBBBBBBByyyz", DS_FLOAT}});
    // Width 6: every prefix of at most 4 characters is "xcom"-shared and every
    // suffix of at most 4 is "yyyz"-shared, so prefix~suffix forms are all
    // ambiguous.  The common start is 4 long; the middle form takes the
    // first character, "~", 2 characters from position 4, "~", the last.
    EXPECT_STREQ(prs_varname_abbrev("xcomAAAAAAAAyyyz", 6), "x~AA~z");
    EXPECT_STREQ(prs_varname_abbrev("xcomBBBBBBBByyyz", 6), "x~BB~z");
}

TEST_F(Abbrev, Operated)
{
    make_data({{"averylongvariablename", DS_FLOAT}, {"gdp", DS_FLOAT}});
    struct Case {
        const char* name;
        int width;
        const char* result;
    } cases[] = {
        {"L2.averylongvariablename", 12, "L2.averylo~e"},
        {"L.L.averylongvariablename", 12, "L.L.averyl~e"},  // split at the first period
        {"L.gdp", 12, "L.gdp"},
        {"averylongvariablename", 12, "averylongv~e"},
        {".averylongvariablename", 8, "averyl~e"},
        // A long operator is cut to width - 7 characters and a period, so
        // that the variable part keeps 5 places.
        {"L123456789012345.averylongvariablename", 12, "L1234..ave~e"},
        // An invalid operator of 20 or more characters keeps 18 and a period.
        {"Q23456789012345678901.gdp", 30, "Q23456789012345678..gdp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(prs_tsvar_abbrev(c.name, c.width)), c.result) << c.name;
}

}  // namespace
