// The reference values computed by gen_r_ref.R (r_ref.inc), in records.
#pragma once
#include <cstdint>
#include <vector>

struct assoc_ref {
    int R, C;
    std::vector<std::int64_t> cells;  // row by row
    double chi2, p, lr, plr;          // lr and plr -1 when a cell is 0
    double V, gamma, taub;
};
struct fisher_ref {
    int R, C;
    std::vector<std::int64_t> cells;
    double p;
};
struct fisher2_ref {
    std::int64_t n[4];
    double p, less, greater;
};
struct bartlett_ref {
    std::vector<int> g;
    std::vector<double> y;
    double chi2, df, p;
};
struct compare_ref {
    std::vector<int> g;
    std::vector<double> y;
    std::vector<double> levels;  // per pair: raw, Bonferroni, Sidak, Scheffe
};

namespace rref {
#include "r_ref.inc"
}
