// The records laid out again in index order after a sort or a compaction:
// every observation keeps its bytes, the index of the range becomes the
// records in increasing order, and sorts come out as the plain algorithm
// sorts a copy of the data (order, order of ties, the generator's state,
// the sorted-by list), on one worker thread and on several, with or
// without the re-layout's buffer; a Break at any poll leaves every
// observation intact.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "data_private.h"
#include "sort_reference.h"
#include "zanto/data/datamgmt.h"
#include "zanto/data/command_record.h"
#include "zanto/data/sort.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/platform/workers.h"

namespace {

// The bytes (used width) of observation i's record.
std::string row(int i)
{
    const unsigned char* p = ds_celladdr(1, i) - ds_vartab.mapi[0];
    return std::string(reinterpret_cast<const char*>(p), std::size_t(ds_usedwidth()));
}

std::vector<std::string> rows(int first = 1, int last = -1)
{
    if (last < 0)
        last = ds_nobs();
    std::vector<std::string> r;
    for (int i = first; i <= last; ++i)
        r.push_back(row(i));
    return r;
}

std::vector<std::uint32_t> index_of(int first, int last)
{
    return {ds_obsarea.index + (first - 1), ds_obsarea.index + last};
}

// Every index entry names a different record, and the flag that says the
// index is the identity is never set when it is not.
void expect_index_sound(const std::string& what)
{
    std::vector<char> seen(std::size_t(ds_obsarea.tobs), 0);
    for (int k = 0; k < ds_obsarea.tobs; ++k) {
        const std::uint32_t r = ds_obsarea.index[k];
        ASSERT_LT(r, std::uint32_t(ds_obsarea.tobs)) << what;
        ASSERT_FALSE(seen[r]) << what << ": record " << r << " twice";
        seen[r] = 1;
    }
    if (ds_obsarea.index_identity) {
        EXPECT_TRUE(ds_index_isidentity(0, ds_obsarea.tobs)) << what;
    }
}

// Index entries first..last name consecutive records, in increasing order.
bool laid_out(int first, int last)
{
    for (int i = first + 1; i <= last; ++i)
        if (ds_obsarea.index[i - 1] != ds_obsarea.index[i - 2] + 1)
            return false;
    return true;
}

// The variables of the table: every storage type, strings shorter and
// longer than eight bytes, and a long that numbers the observations as
// first made (no two rows alike).
struct column {
    const char* name;
    int type;
};
const column narrow_columns[] = {{"b", DS_BYTE},   {"i", DS_INT}, {"l", DS_LONG}, {"f", DS_FLOAT},
                                 {"d", DS_DOUBLE}, {"s", 3},      {"id", DS_LONG}};
const column wide_columns[] = {{"b", DS_BYTE}, {"i", DS_INT}, {"l", DS_LONG}, {"f", DS_FLOAT}, {"d", DS_DOUBLE},
                               {"s", 3},       {"t", 12},     {"u", 80},      {"id", DS_LONG}};

class Relayout : public DataStore {
protected:
    void SetUp() override
    {
        DataStore::SetUp();
        settings.sortseed = 1001;
    }
    // A fresh dataset of n observations of the columns, values drawn from
    // `levels` levels (so keys tie), every missing value among them, and
    // bytes after the end of shorter strings.
    template <std::size_t N>
    void make_table(const column (&cols)[N], int n, int levels, unsigned seed)
    {
        TearDown();
        init(std::size_t(n) * 160 + 262144);
        for (const column& c : cols)
            ASSERT_EQ(var_add(c.name, c.type), 0);
        set_obs(n);
        std::mt19937 gen(seed);
        const char* stems[] = {"", "a", "ab", "abcdefgh", "abcdefghij", "\xc8x", "zz"};
        for (int i = 1; i <= n; ++i)
            for (int v = 1; v <= int(N); ++v) {
                const int type = var_type(v);
                if (std::strcmp(var_name(v), "id") == 0) {
                    ds_putlong(v, i, i);
                } else if (ds_isstrtype(type)) {
                    std::string text = stems[gen() % std::size(stems)];
                    text += char('0' + gen() % unsigned(std::max(1, levels / 7 + 1)));
                    unsigned char* cell = ds_celladdr(v, i);
                    for (int k = 0; k < type; ++k)
                        cell[k] = static_cast<unsigned char>(gen());
                    const std::size_t len = std::min<std::size_t>(text.size(), std::size_t(type));
                    std::memcpy(cell, text.data(), len);
                    if (len < std::size_t(type))
                        cell[len] = 0;
                } else if (gen() % 12 == 0) {
                    ds_putnum(v, i, ds_missval(int(gen() % 27)));
                } else {
                    const double level = double(int(gen() % unsigned(levels)) - levels / 3);
                    ds_putnum(v, i, type == DS_FLOAT || type == DS_DOUBLE ? level / 4 : level);
                }
            }
    }
    // Puts observations first..last in a random order (index entries only).
    static void scramble(int first, int last, unsigned seed)
    {
        std::mt19937 gen(seed);
        ds_index_changed();
        std::shuffle(ds_obsarea.index + (first - 1), ds_obsarea.index + last, gen);
    }
    static int var(const char* name) { return var_find(name); }
};

// The rows of observations first..last sorted the plain way on a copy (with
// the observation number of the range as the last key when stable); the
// generator moves on as that sort moves it.  Its kind (reference_sort).
int reference_rows(std::vector<std::string>& part, const std::vector<int>& vars, bool stable)
{
    struct el {
        std::string row;
        int place;
    };
    std::vector<el> a;
    for (std::size_t k = 0; k < part.size(); ++k)
        a.push_back({part[k], int(k)});
    const int kind = reference_sort(a, [&](const el& x, const el& y) {
        const int c = reference_compare(vars, reinterpret_cast<const unsigned char*>(x.row.data()),
                                        reinterpret_cast<const unsigned char*>(y.row.data()));
        if (c != 0 || !stable)
            return c;
        return x.place < y.place ? -1 : x.place > y.place ? 1 : 0;
    });
    for (std::size_t k = 0; k < part.size(); ++k)
        part[k] = a[k].row;
    return kind;
}

void parse(const std::vector<int>& vars, int first, int last)
{
    prs_cmd.vl_count = 0;
    for (int v : vars)
        ds_vartab.vl_vr[prs_cmd.vl_count++] = v;
    prs_cmd.in_first = first;
    prs_cmd.in_last = last;
}

TEST_F(Relayout, RecordsFollowTheIndexAndKeepEveryValue)
{
    // How the index reads the range before: shuffled, reversed, a few swaps
    // (left as it is: runs read nearly as fast), a range inside the data,
    // the observations a compaction left (records above nobs, packed
    // first), and a range of such observations (records not consecutive:
    // left as it is).  Narrow records (one pass) and wide ones (several),
    // one worker thread and four, with the buffer and one cycle at a time.
    enum disorder { shuffled, reversed, few_swaps, inner_range, compacted, compacted_range };
    struct Case {
        disorder how;
        bool moves;  // the range ends laid out
    };
    const Case cases[] = {{shuffled, true},    {reversed, true},  {few_swaps, false},
                          {inner_range, true}, {compacted, true}, {compacted_range, false}};
    const int n = 5000;
    for (const Case& c : cases)
        for (bool wide : {false, true})
            for (unsigned workers : {1u, 4u})
                for (bool buffered : {true, false}) {
                    const std::string what = "case " + std::to_string(int(c.how)) + (wide ? " wide" : " narrow") +
                                             " workers " + std::to_string(workers) +
                                             (buffered ? " buffered" : " cycles");
                    if (wide)
                        make_table(wide_columns, n, 50, 7);
                    else
                        make_table(narrow_columns, n, 50, 7);
                    int first = 1, last = n;
                    switch (c.how) {
                    case shuffled: scramble(1, n, 11); break;
                    case reversed:
                        ds_index_changed();
                        std::reverse(ds_obsarea.index, ds_obsarea.index + n);
                        break;
                    case few_swaps:
                        for (int k = 1; k <= 20; ++k)
                            obs_swap(k * 200, k * 200 + 1);
                        break;
                    case inner_range:
                        first = 301;
                        last = 4200;
                        scramble(first, last, 13);
                        break;
                    case compacted:
                    case compacted_range: {
                        // Every third observation goes; the others keep
                        // their records, some of them above the new nobs.
                        scramble(1, n, 17);
                        int kept = 0;
                        const int flag = var("l");
                        for (int i = 1; i <= n; ++i) {
                            ds_putlong(flag, i, i % 3 == 0 ? 1 : 0);
                            kept += i % 3 != 0;
                        }
                        obs_compactmarked(flag, kept);
                        ds_obsarea.nobs = kept;
                        last = kept;
                        if (c.how == compacted_range) {
                            first = 10;
                            last = kept - 10;
                        }
                        break;
                    }
                    }
                    const std::vector<std::string> before = rows();
                    const std::vector<std::uint32_t> index_before = index_of(1, ds_nobs());
                    {
                        workers_guard threads(workers);
                        relayout_range(first, last, buffered);
                    }
                    EXPECT_EQ(rows(), before) << what;
                    EXPECT_EQ(laid_out(first, last), c.moves) << what;
                    if (!c.moves) {
                        EXPECT_EQ(index_of(1, ds_nobs()), index_before) << what;
                    }
                    if (c.how == inner_range) {
                        // Outside the range nothing moved.
                        EXPECT_EQ(index_of(1, first - 1),
                                  std::vector<std::uint32_t>(index_before.begin(), index_before.begin() + first - 1))
                            << what;
                        EXPECT_EQ(index_of(last + 1, n),
                                  std::vector<std::uint32_t>(index_before.begin() + last, index_before.end()))
                            << what;
                    }
                    if (c.how == compacted) {
                        EXPECT_TRUE(ds_index_isidentity(0, ds_nobs())) << what;
                    }
                    expect_index_sound(what);
                    if (HasFailure())
                        return;
                }
}

TEST_F(Relayout, SortsComeOutAsThePlainAlgorithmSortsACopy)
{
    // Keys of every storage type, strings within and beyond eight bytes,
    // one key and several, `stable`, `in` ranges, data in order and
    // reversed, values that are not numbers; each on one worker thread and
    // on four.  The rows (with the numbering `id`), the generator's state
    // and the sorted-by list must be the plain algorithm's, and a range the
    // sort shuffled ends laid out.
    struct Case {
        std::vector<const char*> keys;
        bool stable;
        int first, last;  // 0 0: the whole dataset
        int levels;
        const char* before;  // "sorted" / "reversed": sorted (and reversed) by the keys first, stably;
                             // "scattered": the observations in a random order of their records
        bool nan;            // some values of d not a number
    };
    const Case cases[] = {
        {{"b"}, false, 0, 0, 40, "", false},
        {{"b"}, false, 0, 0, 40, "scattered", false},
        {{"i"}, false, 0, 0, 1000, "", false},
        {{"l"}, false, 0, 0, 7, "", false},
        {{"f"}, false, 0, 0, 40, "", false},
        {{"d"}, false, 0, 0, 40, "", false},
        {{"d"}, false, 0, 0, 2000000, "", false},
        {{"s"}, false, 0, 0, 40, "", false},
        {{"t"}, false, 0, 0, 40, "", false},
        {{"u"}, false, 0, 0, 40, "", false},
        {{"b", "i"}, false, 0, 0, 40, "", false},
        {{"f", "s", "l"}, false, 0, 0, 40, "", false},
        {{"u", "d", "b", "t"}, false, 0, 0, 7, "", false},
        {{"d", "l", "f", "i"}, false, 0, 0, 2000000, "", false},
        {{"b"}, true, 0, 0, 40, "", false},
        {{"t", "f"}, true, 0, 0, 7, "", false},
        {{"b"}, false, 201, 2700, 40, "", false},
        {{"s", "i"}, false, 2, 2999, 40, "", false},
        {{"t", "d"}, false, 100, 2900, 40, "scattered", false},
        {{"u"}, true, 800, 1500, 7, "", false},
        {{"l", "f"}, false, 0, 0, 40, "sorted", false},
        {{"l", "f"}, false, 0, 0, 40, "reversed", false},
        {{"d"}, false, 0, 0, 40, "", true},
        {{"d", "b", "i"}, false, 0, 0, 7, "", true},
    };
    const int n = 3000;
    unsigned seed = 100;
    for (const Case& c : cases)
        for (unsigned workers : {1u, 4u}) {
            ++seed;
            std::string what = std::string("keys") + (c.stable ? " stable" : "");
            for (const char* k : c.keys)
                what += std::string(" ") + k;
            what += " in " + std::to_string(c.first) + "/" + std::to_string(c.last) + " levels " +
                    std::to_string(c.levels) + " " + c.before + (c.nan ? " nan" : "") + " workers " +
                    std::to_string(workers);
            make_table(wide_columns, n, c.levels, seed);
            std::vector<int> vars;
            for (const char* k : c.keys)
                vars.push_back(var(k));
            if (c.nan)
                for (int i = 1; i <= n; i += 29)
                    ds_putnum(var("d"), i, std::nan(""));
            if (std::string(c.before) == "scattered")
                scramble(1, n, seed);
            else if (*c.before) {
                parse(vars, 1, n);
                ASSERT_EQ(obs_sortvarlist(true), 0) << what;
                if (std::string(c.before) == "reversed")
                    for (int i = 1; i <= n / 2; ++i)
                        obs_swap(i, n + 1 - i);
            }
            const int first = c.first ? c.first : 1, last = c.first ? c.last : n;
            // The sorted-by list before: a key that a sort of a range must
            // clear when it finds two different observations.
            ds_vartab.srt[0] = std::uint16_t(var("id"));
            ds_vartab.srt[1] = 0;
            const long seed_before = 1 + long(seed) * 7919;
            settings.sortseed = seed_before;
            std::vector<std::string> want = rows();
            std::vector<std::string> part(want.begin() + (first - 1), want.begin() + last);
            const int kind = reference_rows(part, vars, c.stable);
            std::copy(part.begin(), part.end(), want.begin() + (first - 1));
            const long seed_after = settings.sortseed;
            settings.sortseed = seed_before;
            {
                workers_guard threads(workers);
                parse(vars, first, last);
                ASSERT_EQ(obs_sortvarlist(c.stable), 0) << what;
            }
            EXPECT_EQ(rows(), want) << what;
            EXPECT_EQ(settings.sortseed, seed_after) << what;
            if (first == 1 && last == n) {
                for (std::size_t k = 0; k < vars.size(); ++k)
                    EXPECT_EQ(ds_vartab.srt[k], vars[k]) << what;
                EXPECT_EQ(ds_vartab.srt[vars.size()], 0) << what;
            } else {
                EXPECT_EQ(ds_vartab.srt[0], kind == 0 ? var("id") : 0) << what;
            }
            EXPECT_EQ(ds_nvar(), int(std::size(wide_columns))) << what << ": the stable key is taken away";
            // (A range whose records lie scattered among the others' keeps
            // its records.)
            if (kind == 2 && !(std::string(c.before) == "scattered" && c.first)) {
                EXPECT_TRUE(laid_out(first, last)) << what;
            }
            expect_index_sound(what);
            if (HasFailure())
                return;
        }
}

// A pump that sets Break at its k-th call.
int pumps = 0, break_at = 0;
void breaking_pump()
{
    brk_pollcount = 0;
    if (++pumps == break_at)
        break_rc = 1;
}

TEST_F(Relayout, BreakAtAnyPollLeavesEveryObservationIntact)
{
    // A Break at the first poll, the second, ... until the sort ends
    // without one: each interrupted sort returns the Break code with every
    // observation still there (the rows the same, in some order) and the
    // sorted-by list empty; the sort that ends is the plain algorithm's.
    // One key with ties (the quicksort on ranks), several keys, and a key
    // with values that are not numbers (the quicksort on the records).
    const frontend_hooks_t saved_hooks = frontend_hooks;
    const int saved_rate = settings.pollrate;
    frontend_hooks.pollmessages = breaking_pump;
    settings.pollrate = 1;
    struct Case {
        std::vector<const char*> keys;
        int n;
        bool nan;
    };
    const Case cases[] = {{{"b"}, 3000, false}, {{"s", "f", "i"}, 3000, false}, {{"d"}, 300, true}};
    for (const Case& c : cases)
        for (unsigned workers : {1u, 3u}) {
            make_table(narrow_columns, c.n, 20, 5);
            std::vector<int> vars;
            for (const char* k : c.keys)
                vars.push_back(var(k));
            if (c.nan)
                for (int i = 1; i <= c.n; i += 13)
                    ds_putnum(var("d"), i, std::nan(""));
            scramble(1, c.n, 3);
            // The start: the index and the records as they are now.
            const std::vector<std::uint32_t> index0 = index_of(1, c.n);
            std::vector<std::string> records0;
            for (std::uint32_t r : index0)
                records0.push_back(
                    std::string(reinterpret_cast<const char*>(ds_obsarea.xtraptr + std::size_t(r) * ds_obsarea.stride),
                                std::size_t(ds_usedwidth())));
            const std::vector<std::string> rows0 = rows();
            std::vector<std::string> sorted0 = rows0;
            std::sort(sorted0.begin(), sorted0.end());
            std::vector<std::string> want = rows0;
            settings.sortseed = 1001;
            reference_rows(want, vars, false);
            const workers_guard threads(workers);
            int breaks = 0;
            for (break_at = 1;; ++break_at) {
                const std::string what = std::string(c.keys[0]) + " workers " + std::to_string(workers) +
                                         " Break at poll " + std::to_string(break_at);
                std::copy(index0.begin(), index0.end(), ds_obsarea.index);
                for (std::size_t k = 0; k < index0.size(); ++k)
                    std::memcpy(ds_obsarea.xtraptr + std::size_t(index0[k]) * ds_obsarea.stride, records0[k].data(),
                                records0[k].size());
                ds_index_changed();
                settings.sortseed = 1001;
                ds_vartab.srt[0] = std::uint16_t(vars[0]);
                ds_vartab.srt[1] = 0;
                pumps = 0;
                brk_pollcount = 0;
                break_rc = 0;
                parse(vars, 1, c.n);
                const int rc = obs_sortvarlist(false);
                break_rc = 0;
                if (rc == 0) {
                    EXPECT_EQ(rows(), want) << what;
                    break;
                }
                ++breaks;
                EXPECT_EQ(rc, 1) << what;
                std::vector<std::string> got = rows();
                std::sort(got.begin(), got.end());
                EXPECT_EQ(got, sorted0) << what;
                EXPECT_EQ(ds_vartab.srt[0], 0) << what;
                expect_index_sound(what);
                if (HasFailure() || break_at > 100000)
                    break;
            }
            EXPECT_GT(breaks, 0) << c.keys[0];
            if (HasFailure())
                break;
        }
    frontend_hooks = saved_hooks;
    settings.pollrate = saved_rate;
    break_rc = 0;
}

}  // namespace
