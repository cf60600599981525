// Axis scales: round tick values for graph axes.  A step is 1, 2, 5, 10 or 20
// times a power of ten and the ticks lie on multiples of it.  Three choosers
// share one fitting step and judge candidates differently: the automatic
// scale of the version-7 graph styles (least overhang), the natural scale of
// `_natscale` and `gdi natscale` (overhang, data sticking out and distance
// from the wanted count) and the time-series scale of `_tsnatscale` and
// `gdi tsnatscale` (ticks on whole periods of the data's unit or a coarser one).
#pragma once

// One candidate scale: ticks min, min + step, ..., min + (n - 1) * step
// unless an end was clipped to the data.
struct scale_rec {
    double min = 0, max = 0, step = 0, badness = 0;
    int n = 0;
};

// Time units of time-series scales; doubling a code gives the next coarser.
enum : int {
    SCALE_DAILY = 1,
    SCALE_WEEKLY = 2,
    SCALE_MONTHLY = 4,
    SCALE_QUARTERLY = 8,
    SCALE_HALFYEARLY = 16,
    SCALE_YEARLY = 32,
};

inline constexpr int SCALE_MAXTICKS = 100;

// One candidate time-series scale.  ticks holds either the step in slot 0
// and a missing value in slot 1 (the step form), or up to 100 tick values
// ended by the first missing value (the list form).
struct scale_tsrec {
    int unit = 0;
    double min = 0, max = 0, range = 0, penalty = 0;
    int n = 0;
    double ticks[SCALE_MAXTICKS] = {};
};

void scale_fit(scale_rec& rec, const double range[2]);
void scale_trim(scale_rec& rec, const double range[2]);
void scale_fitscore(scale_rec& rec, const double range[2], int k);
// The version-7 styles' automatic scale (k at least 3): the number of ticks.
int gr7_autoscale(double lo, double hi, int k, double* min, double* max, double* step);
// The natural scale: the number of ticks (1 with step 0 for a degenerate range).
int scale_natural(double lo, double hi, int k, double* min, double* max, double* step);
// The time-series scale of data in unit: the number of ticks; ticks receives
// the step form or the list form.
int scale_timeseries(int k, double lo, double hi, double* min, double* max, int unit, double ticks[SCALE_MAXTICKS]);

// Pieces of the time-series scale, exposed for the tests.
double scale_dateconv(int from, double x, int to);
void scale_tsconvert(scale_tsrec& rec, int to);
double scale_tsscore(int k, double f, double g, const scale_tsrec& rec, int unit, const double range[2]);
double scale_monthofyear(double x);
double scale_quarterofyear(double x);
