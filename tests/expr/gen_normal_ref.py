#!/usr/bin/env python3
# Reference values of the standard normal distribution function and its
# inverse for test_normal.cpp, computed with mpmath at 50 significant digits.
# Every argument is first rounded to the double the test passes, so the
# reference is the exact function value at that double.
#   python3 tests/expr/gen_normal_ref.py
import mpmath

mpmath.mp.dps = 50

zs = [-37.5, -30.0, -20.3, -12.0, -8.0, -7.77, -5.5, -4.0, -3.3, -3.0, -2.5, -2.33, -2.32, -2.0, -1.5, -1.0,
      -0.5, -0.1, -1e-8, 1e-8, 0.1, 0.5, 1.0, 1.5, 2.0, 2.32, 3.0, 3.5, 3.51, 4.0, 4.4, 5.0, 6.0, 8.0]
ps = [1e-300, 1e-100, 1e-40, 1e-20, 1e-10, 1e-5, 0.001, 0.02425, 0.05, 0.1, 0.3, 0.45, 0.55,
      0.7, 0.9, 0.975, 0.999, 0.99999, 1 - 1e-10]

def g(x):
    return mpmath.nstr(x, 20, min_fixed=-1, max_fixed=-1) if x != 0 else "0"

print("// z, Phi(z)")
for z in zs:
    zf = float(z)
    print("    {%r, %s}," % (zf, g(mpmath.ncdf(mpmath.mpf(zf)))))
print("// p, invnormal(p)")
for p in ps:
    pf = float(p)
    # Solve Phi(z) = p to full precision: erfinv in the body, bisection on
    # log Phi in the far tails (where 2p - 1 rounds to -1).
    if 1e-12 < pf < 1 - 1e-12:
        z = mpmath.sqrt(2) * mpmath.erfinv(2 * mpmath.mpf(pf) - 1)
    else:
        lp = mpmath.log(mpmath.mpf(pf) if pf < 0.5 else 1 - mpmath.mpf(pf))
        lo, hi = mpmath.mpf(-40), mpmath.mpf(0)
        for _ in range(220):
            mid = (lo + hi) / 2
            if mpmath.log(mpmath.ncdf(mid)) < lp:
                lo = mid
            else:
                hi = mid
        z = (lo + hi) / 2 if pf < 0.5 else -(lo + hi) / 2
    print("    {%r, %s}," % (pf, g(z)))

print("// h, k, rho, binormal")
for h, k, r in [(0.5, -0.3, 0.4), (1.0, 1.0, 0.9), (-1.0, 2.0, -0.5)]:
    s = mpmath.sqrt(1 - mpmath.mpf(r) ** 2)
    f = lambda x: mpmath.npdf(x) * mpmath.ncdf((k - r * x) / s)
    v = mpmath.quad(f, [-mpmath.inf, 0, h] if h > 0 else [-mpmath.inf, h])
    print("    {%r, %r, %r, %s}," % (h, k, r, mpmath.nstr(v, 17)))
