// Sorting observations and index variables: order of numbers and missing
// values, byte order of strings, monotone runs, stable ties, ranges, the
// tie-break generator, index-variable sorts; compress's choice of types and
// the stable compaction of observations.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "sort_reference.h"
#include "zanto/data/datamgmt.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/data/sort.h"
#include "zanto/platform/workers.h"

namespace {

class Sorting : public DataStore {
protected:
    void SetUp() override
    {
        DataStore::SetUp();
        settings.sortseed = 1001;
    }
    // Sets the parsed varlist and the whole range.
    static void parse_vars(std::initializer_list<int> vars)
    {
        prs_cmd.vl_count = 0;
        for (int v : vars)
            ds_vartab.vl_vr[prs_cmd.vl_count++] = v;
        prs_cmd.in_first = 1;
        prs_cmd.in_last = ds_nobs();
    }
    static std::vector<double> column(int v)
    {
        std::vector<double> r;
        for (int i = 1; i <= ds_nobs(); ++i)
            r.push_back(ds_getnum(v, i));
        return r;
    }
    // Fills the data and sorts by variable 1 under sort seed 1001, twice:
    // ties must come out in the same order both times.
    template <class Fill>
    static void expect_repeatable_ties(const Fill& fill)
    {
        fill();
        settings.sortseed = 1001;
        parse_vars({1});
        ASSERT_EQ(obs_sortvarlist(false), 0);
        const std::vector<double> first = column(2);
        fill();
        settings.sortseed = 1001;
        parse_vars({1});
        ASSERT_EQ(obs_sortvarlist(false), 0);
        EXPECT_EQ(column(2), first);
    }
    // A fresh dataset of n observations of one key variable k and a long
    // variable id numbering them (so that no two records are alike).
    void fresh_key(int type, int n)
    {
        TearDown();
        init(std::size_t(n) * 32 + 1048576);
        ASSERT_EQ(var_add("k", type), 0);
        ASSERT_EQ(var_add("id", DS_LONG), 0);
        set_obs(n);
        number_obs(2);
    }
    // Variable v numbers the observations 1, 2, ...
    static void number_obs(int v)
    {
        for (int i = 1; i <= ds_nobs(); ++i)
            ds_putlong(v, i, i);
    }
    static std::vector<std::int32_t> longs(int v)
    {
        std::vector<std::int32_t> r;
        for (int i = 1; i <= ds_nobs(); ++i)
            r.push_back(ds_getlong(v, i));
        return r;
    }
};

TEST_F(Sorting, MissingValuesSortAfterNumbersInCodeOrder)
{
    ASSERT_EQ(var_add("x", DS_DOUBLE), 0);
    set_obs(5);
    const double in[] = {3, ds_missval(0), ds_missval(2), ds_missval(1), -1};
    for (int i = 0; i < 5; ++i)
        ds_putnum(1, i + 1, in[i]);
    parse_vars({1});
    ASSERT_EQ(obs_sortvarlist(false), 0);
    const double want[] = {-1, 3, ds_missval(0), ds_missval(1), ds_missval(2)};
    const std::vector<double> got = column(1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bits(got[std::size_t(i)]), bits(want[i])) << i;
    EXPECT_EQ(ds_vartab.srt[0], 1);
    EXPECT_EQ(ds_vartab.srt[1], 0);
}

TEST_F(Sorting, StringsCompareAsUnsignedBytes)
{
    ASSERT_EQ(var_add("s", 4), 0);
    set_obs(6);
    const char* in[] = {"ab", "\xe9", "a", "B", "", "A"};
    for (int i = 0; i < 6; ++i)
        ds_putstrz(1, i + 1, in[i]);
    parse_vars({1});
    ASSERT_EQ(obs_sortvarlist(false), 0);
    std::vector<std::string> want(in, in + 6);
    std::sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return (unsigned char)x < (unsigned char)y; });
    });
    for (int i = 0; i < 6; ++i) {
        char buf[8];
        EXPECT_EQ(std::string(ds_getstr(1, i + 1, buf)), want[std::size_t(i)]) << i;
    }
    EXPECT_EQ(want[1], "A");
    EXPECT_EQ(want[5], "\xe9");
}

TEST_F(Sorting, MonotoneDataKeepOrReverseTheirRecords)
{
    struct Case {
        std::vector<double> values;
        bool reversed;  // expected: the observations reversed; else unchanged
    };
    const Case cases[] = {
        {{1, 2, 2, 3, 9}, false},
        {{5, 4, 4, 1, -2}, true},
        {{7, 7, 7}, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(var_add("x", DS_FLOAT), 0);
        ASSERT_EQ(var_add("id", DS_LONG), 0);
        set_obs(int(c.values.size()));
        for (std::size_t i = 0; i < c.values.size(); ++i)
            ds_putnum(1, int(i) + 1, c.values[i]);
        number_obs(2);
        parse_vars({1});
        std::vector<std::int32_t> before = longs(2);
        const long seed = settings.sortseed;
        ASSERT_EQ(obs_sortvarlist(false), 0);
        if (c.reversed)
            std::reverse(before.begin(), before.end());
        EXPECT_EQ(longs(2), before);
        EXPECT_EQ(settings.sortseed, seed) << "no shuffle for monotone data";
        EXPECT_EQ(ds_vartab.srt[0], 1);
        ds_empty(true);
    }
}

TEST_F(Sorting, RandomDataMatchStdSortAndStableKeepsTies)
{
    ASSERT_EQ(var_add("k", DS_DOUBLE), 0);
    ASSERT_EQ(var_add("id", DS_LONG), 0);
    const int n = 3000;
    set_obs(n);
    std::mt19937 gen(7);
    std::vector<std::pair<double, int>> ref;
    for (int i = 1; i <= n; ++i) {
        const double k = (gen() % 5 == 0) ? ds_missval(int(gen() % 3)) : double(int(gen() % 40) - 20);
        ds_putnum(1, i, k);
        ds_putnum(2, i, i);
        ref.push_back({k, i});
    }
    // Stable: ties keep their previous order (std::stable_sort as the reference).
    parse_vars({1});
    ASSERT_EQ(obs_sortvarlist(true), 0);
    std::stable_sort(ref.begin(), ref.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(bits(ds_getnum(1, i)), bits(ref[std::size_t(i - 1)].first));
        EXPECT_EQ(ds_getnum(2, i), ref[std::size_t(i - 1)].second);
    }
    EXPECT_EQ(ds_nvar(), 2) << "the stable key is taken away";
    EXPECT_EQ(ds_vartab.srt[0], 1);
    EXPECT_EQ(ds_vartab.srt[1], 0);

    // Not stable, by id descending first, then by k: keys sorted, ids a permutation.
    for (int i = 1; i <= n; ++i)
        ds_putnum(2, i, n + 1 - ds_getnum(2, i));
    parse_vars({1});
    ASSERT_EQ(obs_sortvarlist(false), 0);
    std::vector<double> ids;
    for (int i = 1; i <= n; ++i) {
        if (i > 1) {
            EXPECT_LE(ds_getnum(1, i - 1), ds_getnum(1, i));
        }
        ids.push_back(ds_getnum(2, i));
    }
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(ids[std::size_t(i)], i + 1);
}

TEST_F(Sorting, DistinctDoublesOfEverySignAndSizeSortInNumericOrder)
{
    // Keys without ties: negatives, fractions, tiny and huge magnitudes, one
    // zero, every missing code; the result is the one order there is.
    ASSERT_EQ(var_add("k", DS_DOUBLE), 0);
    ASSERT_EQ(var_add("id", DS_LONG), 0);
    std::mt19937_64 gen(11);
    std::vector<double> keys = {0.0, 1e-310, -1e-310, DS_MAXDOUBLE, -DS_MAXDOUBLE};
    for (int k = 0; k <= 26; ++k)
        keys.push_back(ds_missval(k));
    std::uniform_real_distribution<double> u(-1e6, 1e6);
    while (keys.size() < 5000)
        keys.push_back(u(gen) * std::pow(10.0, double(int(gen() % 40)) - 20));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<double> shuffled = keys;
    std::shuffle(shuffled.begin(), shuffled.end(), gen);
    const int n = int(shuffled.size());
    set_obs(n);
    for (int i = 1; i <= n; ++i) {
        ds_putnum(1, i, shuffled[std::size_t(i - 1)]);
        ds_putnum(2, i, i);
    }
    parse_vars({1});
    ASSERT_EQ(obs_sortvarlist(false), 0);
    for (int i = 1; i <= n; ++i) {
        ASSERT_EQ(bits(ds_getnum(1, i)), bits(keys[std::size_t(i - 1)])) << i;
        EXPECT_EQ(ds_getnum(1, i), shuffled[std::size_t(ds_getnum(2, i) - 1)]);
    }

    // -0 and 0 compare equal: a tie, sorted as ties are (same seed, same order).
    expect_repeatable_ties([&] {
        for (int i = 1; i <= n; ++i) {
            ds_putnum(1, i, i % 3 == 0 ? -0.0 : i % 3 == 1 ? 0.0 : double(i));
            ds_putnum(2, i, i);
        }
    });
    for (int i = 2; i <= n; ++i)
        EXPECT_LE(ds_getnum(1, i - 1), ds_getnum(1, i));
}

TEST_F(Sorting, TiesAreRepeatableUnderTheSameSeed)
{
    ASSERT_EQ(var_add("k", DS_BYTE), 0);
    ASSERT_EQ(var_add("id", DS_INT), 0);
    const int n = 200;
    set_obs(n);
    expect_repeatable_ties([&] {
        for (int i = 1; i <= n; ++i) {
            ds_putnum(1, i, (i * 7) % 3);
            ds_putnum(2, i, i);
        }
    });
}

TEST_F(Sorting, TieBreakGenerator)
{
    settings.sortseed = 1001;
    sortseed_range(1, 1);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(sortseed_next(), 1);
    // The recurrence by hand for two draws from 1001.
    std::uint32_t s = 1001;
    settings.sortseed = 1001;
    sortseed_range(0, 100);
    for (int k = 0; k < 3; ++k) {
        s = (((3433u * s) & 0x7FFFFFFFu) + ((65536u * s) & 0x7FFFFFFFu)) & 0x7FFFFFFFu;
        const int want = int(double(s) / 2147483646.0 * 100 + 0.5);
        EXPECT_EQ(sortseed_next(), want);
    }
}

TEST_F(Sorting, RangeSortTouchesOnlyTheRangeAndClearsTheSortList)
{
    ASSERT_EQ(var_add("x", DS_INT), 0);
    set_obs(8);
    const double in[] = {8, 7, 6, 5, 4, 3, 2, 1};
    for (int i = 0; i < 8; ++i)
        ds_putnum(1, i + 1, in[i]);
    ds_vartab.srt[0] = 1;
    ds_vartab.srt[1] = 0;
    parse_vars({1});
    prs_cmd.in_first = 3;
    prs_cmd.in_last = 6;
    ASSERT_EQ(obs_sortvarlist(false), 0);
    const std::vector<double> want = {8, 7, 3, 4, 5, 6, 2, 1};
    EXPECT_EQ(column(1), want);
    EXPECT_EQ(ds_vartab.srt[0], 0);
}

TEST_F(Sorting, TheEngineTakesItsKeysRangeAndStabilityAsArguments)
{
    // k holds ties, id numbers the observations; the parse record names
    // something else throughout and is left as it was.
    ASSERT_EQ(var_add("k", DS_INT), 0);
    ASSERT_EQ(var_add("id", DS_LONG), 0);
    set_obs(8);
    const double k[] = {3, 1, 2, 1, 3, 2, 1, 3};
    for (int i = 1; i <= 8; ++i) {
        ds_putnum(1, i, k[i - 1]);
        ds_putlong(2, i, i);
    }
    parse_vars({2});
    prs_cmd.in_first = 2;
    prs_cmd.in_last = 3;
    auto parse_record_kept = [] {
        EXPECT_EQ(prs_cmd.vl_count, 1);
        EXPECT_EQ(prs_vl_var(0), 2);
        EXPECT_EQ(prs_cmd.in_first, 2);
        EXPECT_EQ(prs_cmd.in_last, 3);
    };
    const int by_k[] = {1};

    // Stable over the whole dataset: ties keep their order; the sort list
    // is k alone and the scratch key is gone.
    ASSERT_EQ(obs_sortkeys(by_k, 1, 1, 8, true), 0);
    EXPECT_EQ(longs(2), (std::vector<std::int32_t>{2, 4, 7, 3, 6, 1, 5, 8}));
    EXPECT_EQ(ds_nvar(), 2);
    EXPECT_EQ(ds_vartab.srt[0], 1);
    EXPECT_EQ(ds_vartab.srt[1], 0);
    parse_record_kept();

    // A range: obs 3..6 by (k, id), the rest untouched, the sort list
    // cleared.
    for (int i = 1; i <= 8; ++i) {
        ds_putnum(1, i, k[i - 1]);
        ds_putlong(2, i, 9 - i);
    }
    const int by_k_id[] = {1, 2};
    ASSERT_EQ(obs_sortkeys(by_k_id, 2, 3, 6, false), 0);
    EXPECT_EQ(column(1), (std::vector<double>{3, 1, 1, 2, 2, 3, 1, 3}));
    EXPECT_EQ(longs(2), (std::vector<std::int32_t>{8, 7, 5, 3, 6, 4, 2, 1}));
    EXPECT_EQ(ds_vartab.srt[0], 0);
    parse_record_kept();

    // No room for the scratch key of a stable sort: 103, nothing moved.
    settings.maxvar = 3;
    {
        out_capture cap;
        EXPECT_EQ(obs_sortkeys(by_k_id, 2, 1, 8, true), 103);
    }
    settings.maxvar = 2048;
    EXPECT_EQ(longs(2), (std::vector<std::int32_t>{8, 7, 5, 3, 6, 4, 2, 1}));
    EXPECT_EQ(ds_nvar(), 2);
    parse_record_kept();
}

TEST_F(Sorting, IndexVariableSorts)
{
    ASSERT_EQ(var_add("k", DS_DOUBLE), 0);
    ASSERT_EQ(var_add("idx", DS_LONG), 0);
    const double keys[] = {4, 1, 3, 1, 2, 0};
    set_obs(6);
    for (int i = 1; i <= 6; ++i) {
        ds_putnum(1, i, keys[i - 1]);
        ds_putlong(2, i, i);
    }
    ds_vartab.srt[0] = 0;
    // Entries 1..5 sorted by the key of the observations they name.
    ASSERT_EQ(obs_sortidx1(1, 2, 1, 5), 0);
    std::vector<double> got;
    for (int j = 1; j <= 5; ++j)
        got.push_back(keys[ds_getlong(2, j) - 1]);
    EXPECT_EQ(got, (std::vector<double>{1, 1, 2, 3, 4}));
    EXPECT_EQ(ds_getlong(2, 6), 6);
    // The observations themselves did not move.
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(ds_getnum(1, i), keys[i - 1]);

    // sort by index: ties in the order the index records.
    for (int i = 1; i <= 6; ++i)
        ds_putlong(2, i, 7 - i);
    parse_vars({1});
    {
        out_capture cap;
        EXPECT_EQ(obs_sortbyindex("nosuch", true), 111);
    }
    ASSERT_EQ(obs_sortbyindex("idx", true), 0);
    const std::vector<double> wantk = {0, 1, 1, 2, 3, 4};
    EXPECT_EQ(column(1), wantk);
    EXPECT_EQ(ds_vartab.srt[0], 1);
    EXPECT_EQ(ds_vartab.srt[1], 0);
}

TEST_F(Sorting, CompressChoosesTheNarrowestExactType)
{
    struct Case {
        int type;
        std::vector<double> values;
        int want;
    };
    const Case cases[] = {
        {DS_FLOAT, {1, 2, 300}, DS_INT},
        {DS_FLOAT, {1, 2, 3}, DS_BYTE},
        {DS_FLOAT, {1.5, 2}, DS_FLOAT},
        {DS_DOUBLE, {1, 2147483620.0}, DS_LONG},
        {DS_DOUBLE, {1, 2147483621.0}, DS_DOUBLE},
        {DS_DOUBLE, {-2147483647.0, 5}, DS_LONG},
        {DS_DOUBLE, {-2147483648.0}, DS_DOUBLE},
        {DS_INT, {ds_missval(0), ds_missval(3)}, DS_BYTE},
        {DS_INT, {-127, 100}, DS_BYTE},
        {DS_INT, {-128, 100}, DS_INT},
        {DS_LONG, {32740, -32767}, DS_INT},
        {DS_LONG, {32741}, DS_LONG},
        {DS_FLOAT, {40000}, DS_FLOAT},
        {DS_DOUBLE, {40000}, DS_LONG},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(var_add("x", c.type), 0);
        set_obs(int(c.values.size()));
        for (std::size_t i = 0; i < c.values.size(); ++i)
            ds_putnum(1, int(i) + 1, c.values[i]);
        out_capture cap;
        ASSERT_EQ(cmp_numeric("x"), 0);
        EXPECT_EQ(var_type(1), c.want) << c.values[0];
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(bits(ds_getnum(1, int(i) + 1)), bits(c.values[i])) << "value kept";
        if (c.want == c.type)
            EXPECT_EQ(cap.text(), "");
        else
            EXPECT_NE(cap.text().find("x was"), std::string::npos);
        ds_empty(true);
    }
}

TEST_F(Sorting, CompressStrings)
{
    struct Case {
        int width;
        std::vector<const char*> values;
        int want;
    };
    const Case cases[] = {
        {20, {"abcdefg", "ab", ""}, 7},
        {20, {"", ""}, 1},
        {5, {"abcde", "a"}, 5},
        {1, {"a"}, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(var_add("s", c.width), 0);
        set_obs(int(c.values.size()));
        for (std::size_t i = 0; i < c.values.size(); ++i)
            ds_putstrz(1, int(i) + 1, c.values[i]);
        out_capture cap;
        ASSERT_EQ(cmp_string("s"), 0);
        EXPECT_EQ(var_type(1), c.want);
        if (c.width == 20 && c.want == 7) {
            EXPECT_NE(cap.text().find("s was str20 now str7"), std::string::npos) << cap.text();
        }
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            char buf[32];
            EXPECT_STREQ(ds_getstr(1, int(i) + 1, buf), c.values[i]);
        }
        ds_empty(true);
    }
}

TEST_F(Sorting, CompactionKeepsTheStayingObservationsInOrder)
{
    ASSERT_EQ(var_add("x", DS_INT), 0);
    ASSERT_EQ(var_add("m", DS_LONG), 0);
    const int marks[] = {1, 0, 1, 1, 0, 0, 1, 0};
    set_obs(8);
    for (int i = 1; i <= 8; ++i) {
        ds_putnum(1, i, i);
        ds_putlong(2, i, marks[i - 1]);
    }
    obs_compactmarked(2, 4);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(ds_getlong(2, i), 0);
    const std::vector<double> want = {2, 5, 6, 8};
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(ds_getnum(1, i), want[std::size_t(i - 1)]);
}

TEST_F(Sorting, DistinctKeysAdvanceTheGeneratorAsTheShuffleWould)
{
    // Without ties the order is unique; the generator must still move on by
    // two draws per observation of the range, as the shuffle draws them.
    ASSERT_EQ(var_add("k", DS_DOUBLE), 0);
    const int n = 500;
    set_obs(n);
    std::mt19937 gen(3);
    std::vector<double> keys;
    for (int i = 1; i <= n; ++i)
        keys.push_back(double(i));
    std::shuffle(keys.begin(), keys.end(), gen);
    for (int i = 1; i <= n; ++i)
        ds_putnum(1, i, keys[std::size_t(i - 1)]);
    settings.sortseed = 1001;
    std::uint32_t s = 1001;
    for (int k = 0; k < 2 * n; ++k)
        s = (((3433u * s) & 0x7FFFFFFFu) + ((65536u * s) & 0x7FFFFFFFu)) & 0x7FFFFFFFu;
    parse_vars({1});
    ASSERT_EQ(obs_sortvarlist(false), 0);
    EXPECT_EQ(settings.sortseed, long(s));
    for (int i = 1; i <= n; ++i)
        EXPECT_EQ(ds_getnum(1, i), i);
}

// The tie order of a sort, computed the plain way: the records as they
// stand, n swaps of two elements drawn from the tie-break generator, then
// the quicksort (last element as pivot, runs equal to the pivot taken out at
// once) comparing the records.  The engine gets there by codes of the
// keys, radix passes, ranks and batched draws; the order must be this one.
// The records of observations first..last (the whole dataset by default)
// in that order.
std::vector<std::uint32_t> reference_tie_order(const std::vector<int>& vars, int first = 1, int last = -1)
{
    struct el {
        std::uint32_t rec;
    };
    if (last < 0)
        last = ds_nobs();
    std::vector<el> a;
    for (int i = first; i <= last; ++i)
        a.push_back({ds_obsarea.index[i - 1]});
    reference_shuffle_quicksort(a, [&](const el& x, const el& y) {
        const std::size_t lrecl = std::size_t(ds_obsarea.stride);
        return reference_compare(vars, ds_obsarea.xtraptr + std::size_t(x.rec) * lrecl,
                                 ds_obsarea.xtraptr + std::size_t(y.rec) * lrecl);
    });
    std::vector<std::uint32_t> recs;
    for (const el& e : a)
        recs.push_back(e.rec);
    return recs;
}

// The observations as they stand: the index, the bytes (used width) of
// each observation's record, and whether the index is known to be the
// identity.  A sort moves records (it lays them out in the new order), so
// sorting again from the same start puts all three back.
struct area_snapshot {
    std::size_t width = std::size_t(ds_usedwidth());
    std::vector<std::uint32_t> index{ds_obsarea.index, ds_obsarea.index + ds_nobs()};
    std::vector<unsigned char> rows = current_rows();  // row k: record index[k]
    bool identity = ds_obsarea.index_identity;
    static const unsigned char* record(std::uint32_t r)
    {
        return ds_obsarea.xtraptr + std::size_t(r) * std::size_t(ds_obsarea.stride);
    }
    // The rows of observations 1..nobs in order, one after another.
    static std::vector<unsigned char> current_rows()
    {
        const std::size_t w = std::size_t(ds_usedwidth());
        std::vector<unsigned char> r(std::size_t(ds_nobs()) * w);
        for (int i = 0; i < ds_nobs(); ++i)
            std::memcpy(r.data() + std::size_t(i) * w, record(ds_obsarea.index[i]), w);
        return r;
    }
    void restore() const
    {
        std::copy(index.begin(), index.end(), ds_obsarea.index);
        for (std::size_t k = 0; k < index.size(); ++k)
            std::memcpy(ds_obsarea.xtraptr + std::size_t(index[k]) * std::size_t(ds_obsarea.stride),
                        rows.data() + k * width, width);
        ds_obsarea.index_identity = identity;
    }
    // The rows that the records recs held here, in that order.
    std::vector<unsigned char> rows_of(const std::vector<std::uint32_t>& recs) const
    {
        std::vector<std::size_t> row_of(std::size_t(ds_obsarea.tobs));
        for (std::size_t k = 0; k < index.size(); ++k)
            row_of[index[k]] = k;
        std::vector<unsigned char> r(recs.size() * width);
        for (std::size_t k = 0; k < recs.size(); ++k)
            std::memcpy(r.data() + k * width, rows.data() + row_of[recs[k]] * width, width);
        return r;
    }
};

// The first row where two lists of rows of the used width differ, or -1.
long first_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    const std::size_t w = std::size_t(ds_usedwidth());
    if (a.size() != b.size())
        return long(std::min(a.size(), b.size()) / w);
    for (std::size_t k = 0; k < a.size(); k += w)
        if (std::memcmp(a.data() + k, b.data() + k, w) != 0)
            return long(k / w);
    return -1;
}

// Sorts by vars under the seed, with the work on one worker thread and on
// four (in pieces short enough that several run), each time from the same
// data, and expects the order of the observations and the generator's
// state afterwards of the plain shuffle and quicksort.  Data kept or
// reversed whole (monotone: no draw is taken) are not compared: false.
bool expect_reference_sort(const std::vector<int>& vars, long seed, const std::string& what)
{
    const area_snapshot before;
    settings.sortseed = seed;
    const std::vector<unsigned char> want = before.rows_of(reference_tie_order(vars));
    const long after = settings.sortseed;
    bool compared = false;
    for (unsigned workers : {1u, 4u}) {
        workers_guard threads(workers);
        before.restore();
        settings.sortseed = seed;
        prs_cmd.vl_count = 0;
        for (int v : vars)
            ds_vartab.vl_vr[prs_cmd.vl_count++] = v;
        prs_cmd.in_first = 1;
        prs_cmd.in_last = ds_nobs();
        EXPECT_EQ(obs_sortvarlist(false), 0) << what;
        if (settings.sortseed == seed)
            continue;
        EXPECT_EQ(first_difference(area_snapshot::current_rows(), want), -1) << what << " workers " << workers;
        EXPECT_EQ(settings.sortseed, after) << what << " workers " << workers;
        compared = true;
    }
    return compared;
}

TEST_F(Sorting, TiesComeOutInTheOrderOfTheShuffleAndQuicksort)
{
    // Every numeric storage type; keys with many and with few ties, -0 and
    // 0, missing values of several codes, extremes; sizes around the
    // shuffle's batch of draws and far above it; a second sort of data an
    // earlier sort left out of record order.
    const int types[] = {DS_BYTE, DS_INT, DS_LONG, DS_FLOAT, DS_DOUBLE};
    std::mt19937 gen(20261215);
    int cases = 0;
    for (int type : types)
        for (int n : {2, 3, 63, 64, 65, 129, 1000, 1100, 20000, 70000})
            for (int spread : {1, 2, 7, 100, 1000000}) {
                fresh_key(type, n);
                auto draw = [&]() -> double {
                    const unsigned u = gen() % 100;
                    if (u < 5)
                        return ds_missval(int(gen() % 4));
                    if (u < 8)
                        return (gen() & 1) ? -0.0 : 0.0;
                    const double v = double(int(gen() % unsigned(spread)) - spread / 3);
                    if (type == DS_BYTE)
                        return std::clamp(v, -127.0, 100.0);
                    if (type == DS_INT)
                        return std::clamp(v, -32767.0, 32740.0);
                    if (type == DS_FLOAT || type == DS_DOUBLE)
                        return v / 8;
                    return v;
                };
                for (int pass = 0; pass < 2; ++pass) {
                    for (int i = 1; i <= n; ++i)
                        ds_putnum(1, i, draw());
                    const std::string what = "type " + std::to_string(type) + " n " + std::to_string(n) + " spread " +
                                             std::to_string(spread) + " pass " + std::to_string(pass);
                    if (expect_reference_sort({1}, long(1 + gen() % 2147483646u), what))
                        ++cases;
                    if (HasFailure())
                        return;
                }
            }
    EXPECT_GT(cases, 300);
}

TEST_F(Sorting, DistinctKeysInPiecesComeOutInOrderAndLeaveTheGeneratorAsTheShuffleWould)
{
    // Keys that all differ (numbers of every sign and size, -0 without 0,
    // each missing value once) need no shuffle; the order and the state the
    // generator is left in must still be those of the shuffle and quicksort,
    // on one worker thread and on four.
    for (int n : {1500, 20000, 70000}) {
        fresh_key(DS_DOUBLE, n);
        std::mt19937_64 gen(std::uint64_t(n) * 31);
        std::vector<double> keys;
        for (int c = 0; c < 27; ++c)
            keys.push_back(ds_missval(c));
        keys.push_back(-0.0);
        for (int i = 1; static_cast<int>(keys.size()) < n; ++i) {
            // (i mod 1000003, i mod 400) differ for every i used here.
            const double mag = std::ldexp(1.0 + double(i * 7919L % 1000003) / 1000003.0, i % 400 - 200);
            keys.push_back((i % 2) ? mag : -mag);
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        ASSERT_EQ(keys.size(), std::size_t(n));
        std::shuffle(keys.begin(), keys.end(), gen);
        for (int i = 1; i <= n; ++i)
            ds_putnum(1, i, keys[std::size_t(i - 1)]);
        EXPECT_TRUE(expect_reference_sort({1}, long(1 + gen() % 2147483646u), "n " + std::to_string(n)));
        EXPECT_EQ(ds_vartab.srt[0], 1);
    }
}


TEST_F(Sorting, NotANumberKeysAmongDistinctNumbersTakeTheShuffleAndQuicksort)
{
    // A NaN compares equal to every number, so no ordering of the keys is a
    // strict one: the order is the plain shuffle and quicksort's, and the
    // sort stays inside its array (the sanitizers watch).
    for (int n : {40, 5000, 30000}) {
        fresh_key(DS_DOUBLE, n);
        for (int i = 1; i <= n; ++i)
            ds_putnum(1, i, (i % 17 == 0) ? std::nan("") : double((i * 7919L) % 104729));
        EXPECT_TRUE(expect_reference_sort({1}, 4242, "n " + std::to_string(n)));
    }
}

TEST_F(Sorting, StringAndSeveralKeysTiesComeOutInTheOrderOfTheShuffleAndQuicksort)
{
    // First keys that are strings (shorter, as long as and longer than the
    // eight bytes kept beside each record; common beginnings; bytes above
    // 127; empty strings; bytes after a string's end that differ) or
    // numbers with ties (and values that are not numbers), followed by
    // further keys.
    std::mt19937 gen(151215);
    const char* stems[] = {"", "a", "ab", "abcdefg", "abcdefgh", "abcdefghi", "abcdefghij", "\xc8x", "\x7f"};
    int cases = 0;
    for (int width : {1, 3, 8, 9, 20})
        for (int n : {50, 300, 5000}) {
            TearDown();
            init(1048576);
            ASSERT_EQ(var_add("s", width), 0);
            ASSERT_EQ(var_add("g", DS_BYTE), 0);
            ASSERT_EQ(var_add("x", DS_DOUBLE), 0);
            ASSERT_EQ(var_add("t", 2), 0);
            ASSERT_EQ(var_add("id", DS_LONG), 0);
            set_obs(n);
            number_obs(5);
            const std::vector<std::vector<int>> lists = {{1}, {1, 2}, {2, 1}, {2, 3}, {3, 4, 1}, {4, 2}};
            for (int pass = 0; pass < 2 * int(lists.size()); ++pass) {
                for (int i = 1; i <= n; ++i) {
                    std::string v = stems[gen() % std::size(stems)];
                    if (gen() % 2)
                        v += char('0' + gen() % 3);
                    unsigned char* cell = ds_celladdr(1, i);
                    std::memset(cell, 0, std::size_t(width));
                    std::memcpy(cell, v.data(), std::min<std::size_t>(v.size(), std::size_t(width)));
                    // Leftovers after the end of a shorter string.
                    if (v.size() + 1 < std::size_t(width))
                        cell[v.size() + 1] = static_cast<unsigned char>(gen());
                    ds_putnum(2, i, double(gen() % 4));
                    ds_putnum(3, i, (gen() % 9 == 0) ? ds_missval(int(gen() % 2)) : double(gen() % 6) / 4);
                    ds_putstr(4, i, gen() % 2 ? "p" : "q");
                }
                // A double that is not a number compares equal to every
                // value: such keys take the plain shuffle and quicksort.
                if (pass % 2)
                    for (int i = 1; i <= n; i += 37)
                        ds_putnum(3, i, std::nan(""));
                const std::vector<int>& vars = lists[std::size_t(pass / 2)];
                const std::string what =
                    "width " + std::to_string(width) + " n " + std::to_string(n) + " pass " + std::to_string(pass);
                if (expect_reference_sort(vars, long(1 + gen() % 2147483646u), what))
                    ++cases;
                if (HasFailure())
                    return;
            }
        }
    EXPECT_GT(cases, 150);
}

// Sorts observations first..last by vars under the seed with the work on
// one, two, three and eight worker threads, each time from the same index,
// and expects the plain shuffle and quicksort's order of those
// observations, the others left where they were, and the generator's state
// afterwards.  False when no draw was taken (data kept or reversed whole).
bool expect_reference_range_sort(const std::vector<int>& vars, int first, int last, long seed, const std::string& what)
{
    const area_snapshot before;
    settings.sortseed = seed;
    std::vector<std::uint32_t> recs = before.index;
    const std::vector<std::uint32_t> part = reference_tie_order(vars, first, last);
    std::copy(part.begin(), part.end(), recs.begin() + (first - 1));
    const std::vector<unsigned char> want = before.rows_of(recs);
    const long after = settings.sortseed;
    bool compared = false;
    for (unsigned workers : {1u, 2u, 3u, 8u}) {
        workers_guard threads(workers);
        before.restore();
        settings.sortseed = seed;
        prs_cmd.vl_count = 0;
        for (int v : vars)
            ds_vartab.vl_vr[prs_cmd.vl_count++] = v;
        prs_cmd.in_first = first;
        prs_cmd.in_last = last;
        EXPECT_EQ(obs_sortvarlist(false), 0) << what;
        if (settings.sortseed == seed)
            continue;
        EXPECT_EQ(first_difference(area_snapshot::current_rows(), want), -1) << what << " workers " << workers;
        EXPECT_EQ(settings.sortseed, after) << what << " workers " << workers;
        compared = true;
    }
    return compared;
}

TEST_F(Sorting, SmallRangeKeysWithManyTiesComeOutInTheOrderOfTheShuffleAndQuicksort)
{
    // Keys of every storage type taking few values (two, a hundred) with
    // every missing value among them, long enough that the sort's large
    // parts are split among threads; one key and several, the whole
    // dataset and an `in` range.
    const int types[] = {DS_BYTE, DS_INT, DS_LONG, DS_FLOAT, DS_DOUBLE, 5};
    std::mt19937 gen(20261216);
    int cases = 0;
    for (int type : types)
        for (int n : {3000, 100000})
            for (int levels : {2, 100}) {
                TearDown();
                init(std::size_t(n) * 40 + 1048576);
                ASSERT_EQ(var_add("k", type), 0);
                ASSERT_EQ(var_add("h", DS_BYTE), 0);
                ASSERT_EQ(var_add("x", DS_DOUBLE), 0);
                ASSERT_EQ(var_add("id", DS_LONG), 0);
                set_obs(n);
                number_obs(4);
                for (int i = 1; i <= n; ++i) {
                    const bool missing = gen() % 25 == 0;
                    const int level = int(gen() % unsigned(levels));
                    if (ds_isstrtype(type)) {
                        std::string v = missing ? "" : "v" + std::to_string(level);
                        v.resize(8, '\0');
                        ds_putstr(1, i, v.c_str());
                    } else if (missing)
                        ds_putnum(1, i, ds_missval(int(gen() % 27)));
                    else
                        ds_putnum(1, i,
                                  (type == DS_FLOAT || type == DS_DOUBLE) ? (level - levels / 3) / 4.0
                                                                          : double(level - levels / 3));
                    ds_putnum(2, i, gen() % 30 == 0 ? ds_missval(int(gen() % 27)) : double(gen() % 3));
                    ds_putnum(3, i, double(gen() % 1000) / 8);
                }
                const std::string what =
                    "type " + std::to_string(type) + " n " + std::to_string(n) + " levels " + std::to_string(levels);
                // The range first, while the records are in no order (a
                // sort of the whole leaves it ordered by the key).
                if (expect_reference_range_sort({1}, n / 5, n - n / 7, long(1 + gen() % 2147483646u), what + " in"))
                    ++cases;
                if (HasFailure())
                    return;
                // The long data only with one key (the several-key lists
                // take the same quicksort on ranks).
                const std::vector<std::vector<int>> lists = n > 10000
                                                                ? std::vector<std::vector<int>>{{1}}
                                                                : std::vector<std::vector<int>>{{1}, {1, 2}, {2, 1, 3}};
                for (const std::vector<int>& vars : lists) {
                    if (expect_reference_range_sort(vars, 1, n, long(1 + gen() % 2147483646u), what))
                        ++cases;
                    if (HasFailure())
                        return;
                }
            }
    EXPECT_EQ(cases, 6 * 2 * (4 + 2));
}

}  // namespace
