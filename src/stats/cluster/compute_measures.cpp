// `_cluster ..., computemeasures`: the measure between every selected
// observation and one comparison observation, into a new double variable.
// The one engine where either side's values may stand for proportions.
#include <cmath>

#include "cluster_private.h"
#include "zanto/core/rc.h"

namespace {

// Checks the inputs, then scores the comparison row against one selected row at a time. The result
// variable is set to missing first, and the range checks cover their rows before any score is
// stored, so a failed check leaves no partial results; a Break in the last loop can. The range
// test also turns away NaN, which fails both comparisons.
bool in_unit(double v) { return v >= 0 && v <= 1; }

}  // namespace

int clus_compmeasures(int resvar, int j0, int code, double power, bool propcompares, bool propvars)
{
    std::vector<int> obs;
    if (int rc = clus_selected(obs))
        return rc;
    clus_setmissing(resvar);

    const std::vector<int> compare{j0};
    clus_values xv, yv;
    if (int rc = clus_loadvalues(compare, xv))
        return rc;
    if (int rc = clus_loadvalues(obs, yv))
        return rc;
    const int p = xv.p;
    const double* x = xv.row(0);

    if (propcompares)
        for (int k = 0; k < p; ++k)
            if (!in_unit(x[k]))
                return clus_error("comparison observation values must be between 0 and 1 inclusive");
    if (propvars) {
        for (std::size_t r = 0; r < obs.size(); ++r) {
            if (int rc = brk_poll())
                return rc;
            const double* y = yv.row(r);
            for (int k = 0; k < p; ++k)
                if (!in_unit(y[k]))
                    return clus_error("values must be between 0 and 1 inclusive");
        }
    }
    if ((code == CLUS_LPOW || code == CLUS_LPOWER) && power < 1)
        return clus_error("L() argument must be >= 1");
    if (code < 1 || code > CLUS_CANBERRA)
        return 9388;

    for (std::size_t r = 0; r < obs.size(); ++r) {
        if (int rc = brk_poll())
            return rc;
        const double* y = yv.row(r);
        // Binary codes build their table here because clus_measure_value fixes both proportion
        // flags at false.
        const double v = clus_isbinary(code) ? clus_binsim(code, clus_maketable(x, y, p, propcompares, propvars), p)
                                             : clus_measure_value(code, x, y, p, power);
        // NaN, infinity and anything from DS_MISSING up are stored as plain missing.
        ds_putnum(resvar, obs[r], std::isfinite(v) && v < DS_MISSING ? v : DS_MISSING);
    }
    return 0;
}
