// haver: period codes against their closed forms, loading the library and
// its entry points (the stand-in of tests/haver), and a use run end to end.
#include <cstdlib>
#include <fstream>
#include <string>

#include "dta_fixture.h"
#include "haver_private.h"
#include "zanto/core/dates.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/data/command_record.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

int cmd_haver(int);

namespace {

TEST(HaverCodes, PeriodCodesAndTimeValues)
{
    const struct {
        int freq;
        std::int32_t code;
        double time;
    } cases[] = {
        {10, 50, 1950},       {10, 100, 2000}, {30, 901, 120},  // 1990q1: (1990 - 1960) x 4
        {30, 954, 143},                                         // 1995q4
        {40, 12001, 720},                                       // 2020m1: (2020 - 1960) x 12
        {40, 6112, 23},                                         // 1961m12
        {60, 1040105, 16075},                                   // 5 January 2004
        {55, 990115, 14259},                                    // 15 January 1999
        {60, 600101, 0},                                        // 1 January 1960
    };
    for (const auto& c : cases) {
        EXPECT_EQ(haver_code2time(c.code, c.freq), c.time) << c.code;
        std::int32_t back = 0;
        ASSERT_TRUE(haver_time2code(c.time, c.freq, &back));
        EXPECT_EQ(back, c.code) << c.code;
    }
    EXPECT_EQ(haver_code2time(5, 99), 0.0);
    std::int32_t code = 0;
    EXPECT_FALSE(haver_time2code(3, 99, &code));
    EXPECT_STREQ(haver_freqname(53), "Weekly");
    EXPECT_STREQ(haver_freqname(20), "UNKNOWN");
    EXPECT_STREQ(haver_freqformat(30), "%tq");
}

class HaverTest : public DtaTest {
protected:
    void SetUp() override
    {
        DtaTest::SetUp();
        ds_clear(true);
        haver_unload();
        db_ = dtafix::scratch("haver.hdb");
        std::remove((db_ + ".requests").c_str());
    }
    void TearDown() override
    {
        haver_unload();
        settings.haverdll.clear();
        DtaTest::TearDown();
    }
    int haver(const std::string& args)
    {
        tok_begin(args.c_str());
        return cmd_haver(0);
    }
    std::string db_;
};

TEST_F(HaverTest, LibraryAndEntryPoints)
{
    out_capture cap;
    settings.haverdll = ZANTO_HAVER_INCOMPLETE;
    EXPECT_EQ(haver_loadlib(), 684);
    EXPECT_NE(cap.text().find("The function GetDate could not be found in DLXAPI32.DLL,"), std::string::npos)
        << cap.text();
    cap.clear();
    EXPECT_EQ(haver_loadlib(), 684);  // at once, without a message
    EXPECT_EQ(cap.text(), "");
    settings.haverdll = ZANTO_HAVER_STANDIN;  // a later change has no effect
    EXPECT_EQ(haver_loadlib(), 684);
    haver_unload();
    EXPECT_EQ(haver_loadlib(), 0);
    EXPECT_TRUE(haver_state.ready);
    EXPECT_EQ(haver_setdll("/nonexistent/lib.so"), 601);
    EXPECT_TRUE(settings.haverdll.empty());
}

TEST_F(HaverTest, DailySeriesSkipWeekendsAndFillKeepsThem)
{
    settings.haverdll = ZANTO_HAVER_STANDIN;
    // Thursday 1 January 2004 to Tuesday 13 January: nine weekdays.
    std::ofstream(db_) << "series D|60|1040101|1040113|20040201|0|0|0|0|X|G|S|daily\n"
                          "values 1 2 3 4 5 6 7 8 1e9\n";
    out_capture cap;
    ASSERT_EQ(haver("use \"" + db_ + "\""), 0) << cap.text();
    ASSERT_EQ(ds_nobs(), 9);
    const double jan1 = date_mdy(1, 1, 2004);
    const double days[] = {0, 1, 4, 5, 6, 7, 8, 11, 12};  // Thu Fri Mon ... Tue
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(ds_getnum(2, i), jan1 + days[i - 1]) << i;
        if (i < 9) {
            EXPECT_EQ(ds_getnum(1, i), double(i)) << i;
        }
    }
    EXPECT_EQ(bits(ds_getnum(1, 9)), bits(DS_MISSING));  // the library's 1.0e9
    ds_clear(true);
    ASSERT_EQ(haver("use \"" + db_ + "\", fill hmissing(.a)"), 0) << cap.text();
    EXPECT_EQ(ds_nobs(), 13);
    EXPECT_EQ(bits(ds_getnum(1, 3)), bits(DS_MISSING));      // Saturday
    EXPECT_EQ(bits(ds_getnum(1, 13)), bits(ds_missval(1)));  // .a in place of 1.0e9
    EXPECT_STREQ(ds_vartab.fmt[1], "%td");
}

TEST_F(HaverTest, OnePeriodOverlapLoadsThatPeriod)
{
    settings.haverdll = ZANTO_HAVER_STANDIN;
    std::ofstream(db_) << "series A|10|90|95|0|0|0|0|0|X|G|S|a\nvalues 1 2 3 4 5 6\n"
                          "series B|10|95|99|0|0|0|0|0|X|G|S|b\nvalues 7 8 9 10 11\n";
    out_capture cap;
    ASSERT_EQ(haver("use \"" + db_ + "\", tin(1995,1999)"), 0) << cap.text();
    ASSERT_EQ(ds_nobs(), 5);
    EXPECT_EQ(ds_getnum(1, 1), 6.0);  // 1995 of A, the one period shared with the span
    EXPECT_EQ(ds_getnum(2, 5), 11.0);
}

TEST_F(HaverTest, MoreSeriesThanCanBeLoadedAreRefused)
{
    settings.haverdll = ZANTO_HAVER_STANDIN;
    {
        std::ofstream f(db_);
        for (int k = 0; k <= HAVER_MAXSERIES; ++k)
            f << "series S" << k << "|10|100|100|0|0|0|0|0|X|G|S|s\nvalues 1\n";
    }
    out_capture cap;
    // The variable limit (maxvar 2048, one kept for the system) or the
    // series limit refuses the load, whichever comes first.
    const int rc = haver("use \"" + db_ + "\"");
    EXPECT_TRUE(rc == 900 || rc == 103) << rc << cap.text();
    EXPECT_EQ(ds_nvar(), 0);  // nothing half loaded
    EXPECT_EQ(ds_nobs(), 0);
}

}  // namespace
