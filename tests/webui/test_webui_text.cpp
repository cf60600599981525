// Texts from the program to the page: its bytes (Latin-1) in UTF-8, with the
// positions in them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "page_text.h"

namespace {

using json = nlohmann::json;

TEST(WebPageText, EveryTextGoesInUtf8)
{
    const json m = {{"t", "edit"},
                    {"text", "display \"caf\xe9\""},
                    {"rows", json::array({json::array({"Cram\xe9r's V", 3}), "plain"})},
                    {"n", 2}};
    EXPECT_EQ(web_dump(m), "{\"n\":2,\"rows\":[[\"Cram\xc3\xa9r's V\",3],\"plain\"],\"t\":\"edit\","
                           "\"text\":\"display \\\"caf\xc3\xa9\\\"\"}");
    // Before, a byte from 128 on went as the replacement character.
    EXPECT_EQ(json::parse(web_dump(json{{"c", "\xff"}}))["c"].get<std::string>(), "\xc3\xbf");
}

TEST(WebPageText, PositionsCountTheBytesOfEachSide)
{
    const std::string text = "caf\xe9 \xfc!";  // café ü!
    const struct {
        long program, page;
    } cases[] = {{0, 0}, {3, 3}, {4, 5}, {5, 6}, {6, 8}, {7, 9}};
    for (const auto& c : cases) {
        EXPECT_EQ(web_utf8pos(text, c.program), c.page) << c.program;
        EXPECT_EQ(web_latin1pos("caf\xc3\xa9 \xc3\xbc!", c.page), c.program) << c.page;
    }
}

}  // namespace
