#!/usr/bin/env python3
"""The reference figures of if_compare.do, computed once with numpy.

Run from anywhere:  python3 if_compare_ref.py   (needs python3-numpy).
The data are those the do-file makes for n = 1..40000: x = mod(37n, 101)/100,
"." where mod(n, 23) == 0 and ".b" where mod(n, 31) == 0 (the later one
wins), g = mod(7n, 5).  Missing values are coded above every number in the
order . < .a < .b (10, 11, 12), as comparisons order them.  x[_n-1] is "."
at the first observation (of the data, or of a by-group).
"""
import numpy as np

N = 40000
n = np.arange(1, N + 1)
x = np.mod(37 * n, 101) / 100.0
DOT, A, B = 10.0, 11.0, 12.0
x[np.mod(n, 23) == 0] = DOT
x[np.mod(n, 31) == 0] = B
g = np.mod(7 * n, 5)


def lag(v):
    return np.concatenate(([DOT], v[:-1]))


print("count if x < 0.5:", np.count_nonzero(x < 0.5))
print("count if 0.5 >= x:", np.count_nonzero(0.5 >= x))
print("count if x >= .:", np.count_nonzero(x >= DOT))
print("count if x > .a:", np.count_nonzero(x > A))
print("count if x < x[_n-1]:", np.count_nonzero(x < lag(x)))
print("count if x[_n+1] <= x in 101/30000:", np.count_nonzero((np.concatenate((x[1:], [DOT])) <= x)[100:30000]))
print("tabulate g if x < 0.5:", [int(np.count_nonzero((x < 0.5) & (g == k))) for k in range(5)])
s = x[x < 0.5]
print(f"summarize x if x < 0.5: N {s.size} sum {s.sum()!r} mean {s.mean()!r} Var {np.var(s, ddof=1)!r} min {s.min()} max {s.max()}")
# sorted by g (stable): the lag within each group
order = np.argsort(g, kind="stable")
xs, gs = x[order], g[order]
by = []
for k in range(5):
    v = xs[gs == k]
    by.append(int(np.count_nonzero(v < lag(v))))
print("by g: count if x < x[_n-1]:", by)
print("count if x < x[_n-1] (sorted):", np.count_nonzero(xs < lag(xs)))
