// The conversions between typed UTF-8 text and the system's Latin-1 bytes.
#include <gtest/gtest.h>

#include <string>

#include "zanto/platform/plat_locale.h"

namespace {

TEST(Utf8ToLatin1, WholeTexts)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"display 1", "display 1"},
        {"caf\xc3\xa9", "caf\xe9"},                        // e acute: one byte
        {"\xc2\xa0\xc3\xbf", "\xa0\xff"},                  // the first and last letters past ASCII
        {"\xe2\x82\xac 5", "? 5"},                         // the euro sign is no Latin-1 letter
        {"\xe4\xb8\xad\xf0\x9f\x98\x80", "??"},            // three and four bytes
        {"caf\xe9!", "caf\xe9!"},                          // a Latin-1 byte stays
        {"\xe9\xc3\xa9", "\xe9\xe9"},                      // a lead byte cut short, then a character
        {"\xc0\xaf\xe0\x80\xaf", "\xc0\xaf\xe0\x80\xaf"},  // overlong forms are no characters
        {"\xed\xa0\x80", "\xed\xa0\x80"},                  // nor are surrogates
        {"\x80\xbf", "\x80\xbf"},                          // stray continuation bytes
        {"x\xc3", "x\xc3"},                                // cut at the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat_utf8tolatin1(c.in), std::string(c.out)) << c.in;
}

TEST(Utf8ToLatin1, PiecesFinishACharacterCutBetweenThem)
{
    plat_utf8reader r;
    std::string out = r.feed("caf\xc3");
    EXPECT_EQ(out, "caf");
    out += r.feed("\xa9 \xe2\x82");
    out += r.feed("\xac");
    out += r.feed("\xc3");
    out += r.finish();
    EXPECT_EQ(out, "caf\xe9 ?\xc3");
}

TEST(Latin1ToUtf8, BytesFrom128OnTakeTwo)
{
    EXPECT_EQ(plat_latin1toutf8("caf\xe9 ?"), "caf\xc3\xa9 ?");
    EXPECT_EQ(plat_latin1toutf8("\xa0\xff"), "\xc2\xa0\xc3\xbf");
    const std::string all = [] {
        std::string s;
        for (int b = 1; b < 256; ++b)
            s += static_cast<char>(b);
        return s;
    }();
    // Every letter of Latin-1 comes back as it was.
    EXPECT_EQ(plat_utf8tolatin1(plat_latin1toutf8(all)), all);
}

}  // namespace
