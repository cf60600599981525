// Numbers as macro text: "%18.0g" without the padding, a period as decimal
// point whatever the decimal-comma setting.  Whole numbers of up to 15 digits
// take a quick route; the texts on both sides of its limits are checked.
#include <cmath>
#include <string>

#include "macro_test_support.h"
#include "zanto/settings.h"

namespace {

using MacroFmtnum = MacroFixture;

TEST_F(MacroFmtnum, TextsOnBothSidesOfTheQuickRoute) {
    struct mcase {
        double value;
        const char* want;
    };
    const mcase cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-7, "-7"},
        {500000500000.0, "500000500000"},
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {1e15, "1000000000000000"},          // general layout from here
        {-1e15, "-1000000000000000"},
        {1e16, "1.00000000000e+16"},
        {2.5, "2.5"},
        {-0.25, "-.25"},
        {0x1p1023, "."},
        {std::nan(""), "."},
    };
    for (bool comma : {false, true}) {
        const bool saved = settings.dp_comma;
        settings.dp_comma = comma;
        for (const auto& c : cases) {
            char out[32];
            EXPECT_STREQ(mac_fmtnum(c.value, out), c.want) << c.value << " dp_comma " << comma;
        }
        EXPECT_EQ(settings.dp_comma, comma);
        settings.dp_comma = saved;
    }
}

}  // namespace
