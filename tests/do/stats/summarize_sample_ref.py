#!/usr/bin/env python3
"""The reference figures of summarize_sample.do, computed once with numpy.

Run from anywhere:  python3 summarize_sample_ref.py
(needs python3-numpy).  The data are those the do-file makes: x = mod(37n, 101)
and w = mod(n, 3) + 1 for n = 1..1000.  In the range 201/1000 the running sum
sum(1) passes 300 at the 301st observation of the range, so the condition
`sum(1) > 300` selects observations 501..1000.  Prints N, the mean and the
variance (ddof = 1), then the same under analytic weights w: the weighted mean
and (SS / W) N / (N - 1) with SS the weighted sum of squared deviations.
"""
import numpy as np

n = np.arange(1, 1001)
x = np.mod(37 * n, 101).astype(float)
w = (np.mod(n, 3) + 1).astype(float)
sel = slice(500, 1000)  # observations 501..1000
xs, ws = x[sel], w[sel]
print(f"plain    N {xs.size}  mean {xs.mean():.10g}  Var {np.var(xs, ddof=1):.10g}")
W = ws.sum()
m = (ws * xs).sum() / W
ss = (ws * (xs - m) ** 2).sum()
N = xs.size
print(f"aweight  N {N}  sum_w {W:.10g}  mean {m:.10g}  Var {ss / W * N / (N - 1):.10g}")
