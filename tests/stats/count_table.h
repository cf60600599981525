// A two-way table of counts given row by row, with its totals, in the layout
// of tab_counts.
#pragma once
#include <cstdint>
#include <vector>

#include "tab_engine.h"

struct table {
    int R, C;
    std::vector<std::int64_t> v;
    table(int r, int c, const std::vector<std::int64_t>& cells) : R(r), C(c), v(std::size_t((r + 1) * (c + 1)), 0)
    {
        for (int i = 0; i < r; ++i)
            for (int j = 0; j < c; ++j) {
                const std::int64_t n = cells[std::size_t(i * c + j)];
                at(i, j) = n;
                at(i, c) += n;
                at(r, j) += n;
                at(r, c) += n;
            }
    }
    std::int64_t& at(int i, int j) { return v[std::size_t(i * (C + 1) + j)]; }
    tab_counts counts() { return tab_counts{v.data(), R, C, C + 1}; }
};
