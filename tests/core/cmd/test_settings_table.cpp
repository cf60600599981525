// The rows of settings.def as set, query and the start-up loads read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "set_private.h"
#include "zanto/platform/settings.h"

namespace {

// Walks the table of settings once and checks that each row carries the pointers its flags call
// for, then compares it with the rows after it for words that could be confused.
TEST(SettingsTable, RowsFitTheirColumns)
{
    using namespace setdef;
    for (int i = 0; i < set_nrows; ++i) {
        const set_row& r = set_rows[i];
        SCOPED_TRACE(r.word);
        // An abbreviation needs at least one letter and cannot be longer than the word itself.
        EXPECT_GE(r.shortest, 1);
        EXPECT_LE(r.shortest, static_cast<int>(std::string(r.word).size()));
        EXPECT_NE(r.handler, nullptr);
        EXPECT_NE(r.shown, nullptr);
        if (r.flags & STORE_INT) {
            EXPECT_NE(r.ivalue, nullptr);
        }
        if (r.flags & (STORE_FLAG | STORE_IS1 | STORE_OFF0)) {
            EXPECT_NE(r.flag, nullptr);
        }
        if (r.flags & STORE_TEXT) {
            EXPECT_NE(r.text, nullptr);
        }
        if (r.flags & C_VALUE) {
            EXPECT_TRUE(r.shown->text != nullptr);
        }
        // Rows shown by v_plain need their own plain entry, unless query leaves them out.
        if (r.shown == &v_plain && r.section != NOQUERY) {
            EXPECT_NE(r.plain, nullptr);
        }
        // No two rows accept the same word under the same condition.
        for (int j = i + 1; j < set_nrows; ++j) {
            const set_row& o = set_rows[j];
            if (o.when != r.when)
                continue;
            const std::string a = r.word, b = o.word;
            const std::size_t common = std::min(a.size(), b.size());
            const bool prefix = a.compare(0, common, b, 0, common) == 0;
            // Words clash when the shorter begins the longer and is long enough for both rows. For
            // "more" and "morework", minimums of 4 and 4 clash, while 4 and 5 do not.
            EXPECT_FALSE(prefix && common >= std::size_t(std::max(r.shortest, o.shortest))) << a << " and " << b;
        }
    }
}

}  // namespace
