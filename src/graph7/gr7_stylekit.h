// Pieces the oneway, bar, box, histogram, matrix, pie and star styles share
// beyond the engine: the page that closes itself however a style ends, the
// "no observations" note, the list options of an axis (a switch or up to 25
// numbers), the automatic lists of an axis scale, by-groups with an added
// totals group, and the formatting of a number for a label.
#pragma once
#include <string>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/graph7/graph7.h"

namespace gr7k {

constexpr int MAXLIST = 25;

inline bool missing(double v) { return v >= DS_MISSING; }

// The old-graph page of one style: opened with the command's page size and
// closed when the style returns, on every path.
struct page {
    bool wasopen = false;
    bool opened = false;
    void open()
    {
        grec_gphopen(wasopen, gr7_cmd.xsize, gr7_cmd.ysize, 0);
        opened = true;
    }
    void close()
    {
        if (opened)
            grec_gphclose(wasopen);
        opened = false;
    }
    ~page() { close(); }
};

// The note "no observations" in the text class (the style then returns 0).
void noobs_note();

// The graph's box, read ahead of the options (a bbox() given on the line),
// else the page's own box once the page is known.
struct graphbox {
    gr7_boxrec box, note;
    double numbers[7] = {};
    bool given = false;
    void settle()
    {
        if (!given)
            gr7_pagebox(box, &note);
    }
};
// How every style starts: the count of its variables within least..most
// (r(102) with fewer, r(103) with more), then the graph's box.  0 or a
// return code after its message.
int style_start(int least, int most, graphbox& g);

// Where one axis puts its marks: the margins, the side its labels go on
// (labels false: none), its tick slots, the side ticks point to, whether
// it runs vertically, and the labels' alignment.
struct axismarks {
    const gr7_margins& m;
    int side;
    bool labels;
    const gr7_boxrec* tick;
    const gr7_boxrec* mtick;
    int tside;
    bool vertical;
    int align;
};
// Draws each label (its text from text(v)) with its ticks, then the other
// ticks, then the lines across the data box, at the positions pos(v) gives.
template <typename Pos, typename Text>
void draw_marks(const axismarks& k, const std::vector<double>& labels, const std::vector<double>& ticks,
                const std::vector<double>& lines, Pos pos, Text text)
{
    grec_gphpen(1);
    for (double v : labels) {
        const int p = pos(v);
        if (k.labels && k.m.used[k.side][2])
            gr7_axislabel(k.m.slot[k.side][2], text(v).c_str(), p, k.align);
        gr7_axistick(k.tick, p, k.tside);
        gr7_axistick(k.mtick, p, k.tside);
    }
    for (double v : ticks) {
        const int p = pos(v);
        gr7_axistick(k.tick, p, k.tside);
        gr7_axistick(k.mtick, p, k.tside);
    }
    for (double v : lines) {
        const int p = pos(v);
        if (k.vertical)
            grec_gphline(p, k.m.data.left, p, k.m.data.right);
        else
            grec_gphline(k.m.data.top, p, k.m.data.bottom, p);
    }
}

// The scale, tick, line and label options of one axis.
struct axislists {
    int nscale = 0;
    double scale[2] = {DS_MISSING, DS_MISSING};
    bool present = false;
    bool tickon = false, lineon = false, labelon = false;
    bool autoticks = false, autolines = false, autolabels = false;  // filled automatically
    bool deflabels = false, defticks = false;                       // defaults of the main axis
    std::vector<double> ticks, lines, labels;
};

// How many numbers an axis's scale option may hold besides two: the bar and
// box styles take an empty scale(), the others only two numbers.
enum class scale_counts { two, none_or_two };

// letter + "scale" [2] (two numbers, missing allowed; any other count, or
// none where counts says two, leaves the option to the final check as
// incorrectly specified), then the lists letter + "tick" [2], "line" [3] and
// "label" [3].
void axisparse(char letter, axislists& a, scale_counts counts);
// A switch or a list of up to 25 numbers: 0 absent, 1 switch, 2 list.
int listoption(const std::string& name, int min, std::vector<double>& out);
// Empties the lists that were filled automatically or by default.
void clearauto(axislists& a);
// Widens lo..hi to the axis's nonmissing scale values and list values.
void widen(const axislists& a, double& lo, double& hi);
// Fills every list whose switch is on from the automatic scale of lo..hi
// (at most 5 ticks); under log a first value at or below 0 becomes lo.
// True when any list was filled.
bool autofill(axislists& a, double lo, double hi, bool log);
// Labels at lo and hi when the axis has none; then, with junk and no ticks,
// ticks at the midpoint and the quarter points.
void deflists(axislists& a, double lo, double hi, bool junk);

// By-groups with room for maxgroups and, with totals and more than one
// group, a totals group over the whole range added last (more than
// maxgroups - 1 groups then give r(134)).  The number of groups (0 when
// there is none) or minus a return code after its message.  totals is
// turned off when it adds nothing.
int groups(int byvar, int first, int& last, int maxgroups, bool& totals, std::vector<int>& starts,
           std::vector<int>& ends);

// Does any observation of first..last satisfy if and carry a positive weight.
bool anyobs(int first, int last);

std::string trim(const std::string& s);

// A data value's position under a map, held within +-1e9 (a non-finite
// value gives -1e9).
int coord(double v, const double map[2]);

}  // namespace gr7k
