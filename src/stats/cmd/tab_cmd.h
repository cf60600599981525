// What the table commands share: the entry of `tabulate` and `oneway`, the
// inclusion test of one observation, the collection and ordering of distinct
// values, counts in a fixed width and the stub header of a table.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/data/command_record.h"
#include "zanto/platform/settings.h"

struct lbl_table;

// One call of the entry: the engine that counts its observations takes over
// the saved results (clearing r()); when none did, the entry clears r().
struct tab_call {
    bool rpending = true;
    void take_results();
};

// An option holding one name (given set when it was typed); a name that is
// not valid gives 198 after its message.
int tab_nameoption(const char* name, int min, std::string& out, bool& given);
// Replaces or creates a rows x cols matrix of the values (row by row).
int tab_storematrix(const std::string& name, int rows, int cols, const std::vector<double>& values);

// The end of a two-way panel's heading line ("{c |}", 5 blanks, "Total") and
// the rule of a panel: stub width, columns of 11, the Total column.  Both
// return the pending Break.
int tab_paneltotal();
int tab_panelrule(int stubwidth, int columns);

// Saves r(name) and the _result() slot.
void tab_setresult(const char* name, int slot, double value);

// Inclusion test and weight of observation obs for the one- and two-way
// tables: 0 use it (weight set), -1 skip it, or a return code (402, 401, the
// pending Break).  allow_missing: missing values of the varlist count.
int tab_obsweight(bool allow_missing, int obs, double* weight);

// The distinct values of one variable met so far, by discovery index.  A
// value is compared by kind: a number by exact equality (each missing code
// its own value), a string byte by byte.
class tab_values {
public:
    tab_values(int var, int limit);
    // Discovery index of the variable's value in obs, added when new; -134
    // after the message of 134 when a new value would reach the limit.
    int index(int obs);
    // Discovery index of the value in obs, or -1 when it was never met.
    int find(int obs) const;
    int count() const { return int(first_.size()); }
    int var() const { return var_; }
    // The number of distinct values the table may hold.
    int limit() const { return limit_; }
    bool is_string() const { return str_; }
    int firstobs(int k) const { return first_[std::size_t(k)]; }
    double number(int k) const { return num_[std::size_t(k)]; }
    const std::string& text(int k) const { return txt_[std::size_t(k)]; }
    // The display order by value: numbers ascending with the missing codes
    // last ("." then ".a" to ".z"), strings by unsigned byte order.
    std::vector<int> sorted() const;
    // Whether value a sorts before value b.
    bool less(int a, int b) const;

private:
    int var_;
    bool str_;
    int limit_;
    std::vector<int> first_;
    std::vector<double> num_;
    std::vector<std::string> txt_;
    std::unordered_map<std::uint64_t, int> numidx_;
    std::unordered_map<std::string, int> txtidx_;
    mutable int hint_ = 0;
    std::string buf_;
    int lookup(double v) const;
    int lookup(const std::string& s) const;
};

// tab_values::index and tab_values::sorted under the names the tables use.
int tab_valueindex(tab_values& vals, int obs);
std::vector<int> tab_sortvalues(const tab_values& vals);

// A cache in front of tab_values::index for a numeric variable: the
// discovery index of each whole number of a window, the range of the storage
// type for byte and int, else 65,536 numbers around the first whole number
// met.  The first meeting of a value, missing codes, fractions and numbers
// outside the window go through tab_values::index itself, so that the
// indices, their order and the limit on values stay what they are.
class tab_direct {
public:
    // A cache for vals (none for a string variable).
    explicit tab_direct(const tab_values& vals);
    // The discovery index of x, the value of vals' variable in obs: as
    // tab_values::index.
    int index(tab_values& vals, double x, int obs)
    {
        if (x >= lo_ && x <= hi_) {
            const auto slot = static_cast<std::size_t>(x - lo_);
            if (lo_ + double(slot) == x) {
                int& k = slot_[slot];
                if (k < 0)
                    return first_meeting(vals, k, obs);
                return k;
            }
        }
        return outside(vals, x, obs);
    }
    // The same for a variable stored as whole numbers (byte, int, long):
    // raw is the stored number, x its value.
    int index_whole(tab_values& vals, std::int32_t raw, double x, int obs)
    {
        const auto slot = static_cast<std::uint32_t>(raw) - static_cast<std::uint32_t>(rawlo_);
        if (slot < rawslots_) {
            int& k = slot_[slot];
            if (k < 0)
                return first_meeting(vals, k, obs);
            return k;
        }
        return index(vals, x, obs);
    }

private:
    double lo_ = 1, hi_ = 0;  // the whole numbers lo_..hi_ have a slot
    std::int32_t rawlo_ = 0;  // lo_, and the slots, for index_whole
    std::uint32_t rawslots_ = 0;
    bool open_ = false;      // the window waits for the first whole number
    std::vector<int> slot_;  // -1: not met yet
    int first_meeting(tab_values& vals, int& k, int obs);
    int outside(tab_values& vals, double x, int obs);
};

// Reads one numeric column by observation number.
struct tab_column {
    const unsigned char* base;
    std::size_t stride;
    int type;
    explicit tab_column(int var)
        : base(ds_obsarea.xtraptr + std::size_t(std::uint32_t(ds_vartab.mapi[var - 1]))),
          stride(std::size_t(std::uint32_t(ds_obsarea.stride))), type(ds_vartab.typ[var - 1])
    {}
    const unsigned char* cell(int obs) const { return base + std::size_t(ds_obsarea.index[obs - 1]) * stride; }
    double operator()(int obs) const { return ds_loadnum(type, cell(obs)); }
};

// step.template operator()<Type>(i, p) for observations i..end, p the cell
// of column c: with one stride along records that lie in order in the data
// area, else through the index.  0, or the first nonzero step.
template <int Type, class Step>
int tab_columnrun(const tab_column& c, int i, int end, Step& step)
{
    if (ds_records_in_order(i, end - i + 1)) {
        const unsigned char* p = c.cell(i);
        for (; i <= end; ++i, p += c.stride)
            if (int rc = step.template operator()<Type>(i, p))
                return rc;
        return 0;
    }
    for (; i <= end; ++i)
        if (int rc = step.template operator()<Type>(i, c.cell(i)))
            return rc;
    return 0;
}

// The counting pass on worker threads (tab_parallel.cpp) over numeric
// variables: done is set when it decided the pass (the return code is then
// the pass's), left clear when the pass must run on one thread (too few
// observations, strings, an `if` condition that is not evaluated ahead by
// blocks, weights that are not whole numbers or that fail, more values than
// the limit), vals untouched.  The `if` marks come from the live prs_ifahead
// scope (one of its own when none lives); a weight that is one numeric
// variable is read from its column.
// add(indices, weight, observations) is called once for each cell of each
// piece, in the order of the pieces.
int tab_tally_pieces(bool allow_missing, int subpop, tab_values* const* vals, int nv,
                     const std::function<void(const int*, double, long long)>& add, bool& done);

// How the last call of tab_tally_pieces went, for the tests that check which
// path a pass took: whether it decided the pass, whether the pieces took an
// `if` condition by blocks themselves or read its marks evaluated ahead,
// and the variable whose column it read the weights from (0: none).
struct tab_paralleltrace {
    bool decided = false;
    // How the pieces took the `if` condition: by blocks of its program, as
    // the marks the command's scope evaluated ahead, or read from the
    // records (ifcolumns), marked a block at a time or, a variable against
    // a constant, inline in the counting loop itself (ifinline).
    bool ifblocks = false, ifmarks = false, ifcolumns = false, ifinline = false;
    int weightcolumn = 0;
};
extern tab_paralleltrace tab_lastpieces;

// The counting pass of the one- and two-way tables over the in range: each
// observation that counts (tab_obsweight) has its value found in every one of
// vals (new values added) and, unless the subpopulation variable subpop
// (0: none) is zero there, add(indices, weight, 1) is called; on worker
// threads, add(indices, total weight, observations) once per cell and piece
// (the weights summed exactly, see tab_tally_pieces).  0, or the return code
// of the first failure.
template <std::size_t N, class Add>
int tab_tally(bool allow_missing, int subpop, tab_values* const (&vals)[N], Add&& add)
{
    {
        bool done = false;
        const int rc = tab_tally_pieces(allow_missing, subpop, vals, int(N), add, done);
        if (done)
            return rc;
    }
    std::vector<tab_direct> direct;
    bool plain = prs_cmd.if_given == 0 && prs_cmd.exp_given == 0 && prs_cmd.vl_count == int(N);
    for (std::size_t v = 0; v < N; ++v) {
        direct.emplace_back(*vals[v]);
        plain = plain && !vals[v]->is_string();
    }
    int k[N];
    // The values of observation i found in every one of vals: 0, or the code
    // of the failure.
    auto find = [&](int i, const double* x) {
        for (std::size_t v = 0; v < N; ++v) {
            k[v] = x                      ? direct[v].index(*vals[v], x[v], i)
                   : vals[v]->is_string() ? tab_valueindex(*vals[v], i)
                                          : direct[v].index(*vals[v], ds_getnum(vals[v]->var(), i), i);
            if (k[v] < 0)
                return -k[v];
        }
        return 0;
    };
    if (plain) {
        // Neither if condition nor weights: the values are read straight
        // from their columns (the first by a loop made for its storage
        // type), the pump polled once per run of observations.
        std::vector<tab_column> cols;
        for (std::size_t v = 0; v < N; ++v)
            cols.emplace_back(vals[v]->var());
        // The first value read as storage type Type (0: any type); a whole
        // number stored as such is looked up by its stored form.
        auto step = [&]<int Type>(int i, const unsigned char* p) {
            double x[N];
            x[0] = ds_loadnum(Type == 0 ? cols[0].type : Type, p);
            bool missing = ds_ismissing(x[0]);
            for (std::size_t v = 1; v < N; ++v) {
                x[v] = cols[v](i);
                missing = missing || ds_ismissing(x[v]);
            }
            if (missing && !allow_missing)
                return 0;
            std::int32_t raw = 0;
            if constexpr (Type == DS_BYTE)
                raw = std::int8_t(*p);
            else if constexpr (Type == DS_INT) {
                std::int16_t t;
                std::memcpy(&t, p, sizeof t);
                raw = t;
            } else if constexpr (Type == DS_LONG)
                std::memcpy(&raw, p, sizeof raw);
            if constexpr (Type == DS_BYTE || Type == DS_INT || Type == DS_LONG) {
                k[0] = direct[0].index_whole(*vals[0], raw, x[0], i);
                if (k[0] < 0)
                    return -k[0];
                for (std::size_t v = 1; v < N; ++v) {
                    k[v] = direct[v].index(*vals[v], x[v], i);
                    if (k[v] < 0)
                        return -k[v];
                }
            } else if (int rc = find(i, x)) {
                return rc;
            }
            if (subpop && ds_getnum(subpop, i) == 0)
                return 0;
            add(static_cast<const int*>(k), 1.0, 1LL);
            return 0;
        };
        // A Break already pending stops the pass before its first run.
        if (break_rc)
            return break_rc;
        return brk_runs(prs_cmd.in_first, prs_cmd.in_last, [&](int i, int end) -> int {
            switch (cols[0].type) {
            case DS_BYTE: return tab_columnrun<DS_BYTE>(cols[0], i, end, step);
            case DS_INT: return tab_columnrun<DS_INT>(cols[0], i, end, step);
            case DS_LONG: return tab_columnrun<DS_LONG>(cols[0], i, end, step);
            case DS_FLOAT: return tab_columnrun<DS_FLOAT>(cols[0], i, end, step);
            case DS_DOUBLE: return tab_columnrun<DS_DOUBLE>(cols[0], i, end, step);
            default: return tab_columnrun<0>(cols[0], i, end, step);
            }
        });
    }
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
        double w = 0;
        const int use = tab_obsweight(allow_missing, i, &w);
        if (use < 0)
            continue;
        if (use > 0)
            return use;
        if (int rc = find(i, nullptr))
            return rc;
        if (subpop && ds_getnum(subpop, i) == 0)
            continue;
        add(static_cast<const int*>(k), w, 1LL);
    }
    return 0;
}

// A count right-aligned in width columns (11 or 10) in the result style.
int tab_printcount(int width, double value);
// A string value right-aligned in width columns, cut to width characters.
int tab_printstr(int var, int obs, int width);
// The text of a row or column value: a string cut to width, a number as its
// value label cut to width (labels given), else by the format fmt.  Not
// aligned.
std::string tab_valuetext(const tab_values& v, int k, int width, const lbl_table* labels, const char* fmt);
// A text right-aligned in width columns.
int tab_printright(const std::string& text, int width);
// The same in output class cls (the class stays in force).
int tab_printright(unsigned char cls, const std::string& text, int width);
// The value-label table of a numeric variable when labels are on, else null.
const lbl_table* tab_labels(int var, bool on);
// The variable's label, or its name when it has none.
std::string tab_varlabel(int var);

// The header of a table's stub column: the stub variable's label (or name)
// wrapped at width - 1, and with a column heading, the heading centred over
// colwidth columns on the lines above the last.  The last line is left open
// after "{c |}".  Returns the pending Break.
int tab_stubheader(int var, int width, const std::string& heading, int colwidth);

// A group of the one-way analysis of variance: its value (number or text)
// and its statistics.
struct ow_groupvalue {
    double number = 0;
    std::string text;
    double mean = 0, ss = 0, n = 0;
};

struct ow_options {
    bool anova = false, bonferroni = false, scheffe = false, sidak = false, wrap = false, labels = true;
};

// The analysis-of-variance table, Bartlett's test and the comparison tables
// of the groups (in sorted order) of variable group; N total observations,
// ssb and ssw the between- and within-group sums of squares.  Saves r()
// before printing.
int ow_anova(const ow_options& o, int response, int group, const std::vector<ow_groupvalue>& groups, double N,
             double ssb, double ssw);

// The engines of the entry.
int tab_oneway(tab_call& call);
int tab_twoway(tab_call& call);
int sum_engine(tab_call& call, int response, int rowvar, int colvar, bool oneway);
