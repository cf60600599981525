// What the table commands share: the entry of `tabulate` and `oneway`, the
// inclusion test of one observation, the collection and ordering of distinct
// values, counts in a fixed width and the stub header of a table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "zanto/dataset.h"
#include "zanto/parse.h"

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

// The counting pass of the one- and two-way tables over the in range: each
// observation that counts (tab_obsweight) has its value found in every one of
// vals (new values added) and, unless the subpopulation variable subpop
// (0: none) is zero there, add(indices, weight) is called.  0, or the return
// code of the first failure.
template <std::size_t N, class Add>
int tab_tally(bool allow_missing, int subpop, tab_values* const (&vals)[N], Add&& add)
{
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
        double w = 0;
        const int use = tab_obsweight(allow_missing, i, &w);
        if (use < 0)
            continue;
        if (use > 0)
            return use;
        int k[N];
        for (std::size_t v = 0; v < N; ++v) {
            k[v] = tab_valueindex(*vals[v], i);
            if (k[v] < 0)
                return -k[v];
        }
        if (subpop && ds_getnum(subpop, i) == 0)
            continue;
        add(k, w);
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
