// The rows of settings.def as set, query and the start-up loads read them,
// and a keyword owned by a later subsystem.
#include <gtest/gtest.h>

#include <string>

#include "set_private.h"
#include "zanto/parse.h"
#include "zanto/print.h"
#include "zanto/settings.h"

namespace {

TEST(SettingsTable, RowsFitTheirColumns)
{
    using namespace setdef;
    for (int i = 0; i < set_nrows; ++i) {
        const set_row& r = set_rows[i];
        SCOPED_TRACE(r.word);
        EXPECT_GE(r.shortest, 1);
        EXPECT_LE(r.shortest, static_cast<int>(std::string(r.word).size()));
        EXPECT_NE(r.handler, nullptr);
        EXPECT_NE(r.shown, nullptr);
        if (r.flags & STORE_INT) { EXPECT_NE(r.ivalue, nullptr); }
        if (r.flags & (STORE_FLAG | STORE_IS1 | STORE_OFF0)) { EXPECT_NE(r.flag, nullptr); }
        if (r.flags & STORE_TEXT) { EXPECT_NE(r.text, nullptr); }
        if (r.flags & C_VALUE) { EXPECT_TRUE(r.shown->text != nullptr); }
        if (r.shown == &v_plain && r.section != NOQUERY) { EXPECT_NE(r.plain, nullptr); }
        // No two rows accept the same word under the same condition.
        for (int j = i + 1; j < set_nrows; ++j) {
            const set_row& o = set_rows[j];
            if (o.when != r.when) continue;
            const std::string a = r.word, b = o.word;
            const std::size_t common = std::min(a.size(), b.size());
            const bool prefix = a.compare(0, common, b, 0, common) == 0;
            EXPECT_FALSE(prefix && common >= std::size_t(std::max(r.shortest, o.shortest)))
                << a << " and " << b;
        }
    }
}

int owned_calls = 0;
int fake_owner()
{
    ++owned_calls;
    return 0;
}

TEST(SettingsTable, OwnedKeywordWaitsForItsSubsystem)
{
    const set_row* row = nullptr;
    for (int i = 0; i < set_nrows && !row; ++i)
        if (set_row_isowned(set_rows[i]) && !set_owner(set_rows[i].word))
            row = &set_rows[i];
    if (!row)
        GTEST_SKIP() << "no keyword waits for a later subsystem";
    {
        out_capture cap;
        tok_begin(row->word);
        EXPECT_EQ(cmd_set(0), 199);
        EXPECT_NE(cap.text().find("not recognized"), std::string::npos) << cap.text();
    }
    set_own(row->word, fake_owner);
    tok_begin(row->word);
    EXPECT_EQ(cmd_set(0), 0);
    EXPECT_EQ(owned_calls, 1);
}

}  // namespace
