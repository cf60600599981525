#!/usr/bin/env python3
"""Reference values for the special functions and distributions, computed
with mpmath at 50 digits from the mathematical definitions (not from the
algorithms of the library).  Prints C++ table rows
    {"name", a, b, c, d, reference},
with the arguments in the expression function's order.  The rows are pasted
into tests/expr/test_special_ref.cpp."""
import mpmath as mp

mp.mp.dps = 50
rows = []


def add(name, args, val):
    args = list(args) + [0.0] * (4 - len(args))
    rows.append((name, args, float(val)))


def P(a, x):
    return mp.gammainc(a, 0, x, regularized=True)


def Q(a, x):
    return mp.gammainc(a, x, mp.inf, regularized=True)


def I(a, b, x):
    return mp.betainc(a, b, 0, x, regularized=True)


def root(f, lo, hi):
    return mp.findroot(f, (mp.mpf(lo), mp.mpf(hi)), solver='anderson', tol=mp.mpf(10) ** -40)


def inv_increasing(f, p, lo, hi):
    """x with f(x) = p for an increasing f on [lo, hi], by bisection at 50 digits."""
    lo, hi = mp.mpf(lo), mp.mpf(hi)
    for _ in range(400):
        mid = (lo + hi) / 2
        if f(mid) < p:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def pois(j, r):
    return mp.exp(-r) * r ** j / mp.factorial(j)


def mixture(r, term, tol=mp.mpf(10) ** -30):
    s = mp.mpf(0)
    j = 0
    while True:
        w = pois(j, r)
        s += w * term(j)
        if j > r and w < tol:
            return s
        j += 1


# ---- gamma family
for x in [0.001, 0.3, 0.5, 0.75, 1.0005, 1.3, 1.9, 2.0001, 2.7, 3.5, 7.25, 12.9, 13.5, 50.5, 999.5, 1e4, 1e9,
          -0.5, -2.5, -35.5, -100.25, 1e300, 1.2e305, 1.27e305]:
    add("lngamma", [x], mp.log(abs(mp.gamma(mp.mpf(x)))))
for x in [0.001, 0.3, 0.75, 0.9995, 1.3, 1.6, 2.2, 3.5, 7.25, 10.0, 10.5, 100.0, -0.5, -2.5]:
    add("digamma", [x], mp.digamma(mp.mpf(x)))
    add("trigamma", [x], mp.psi(1, mp.mpf(x)))
for n in [1, 5, 20, 100, 170, 500, 1e300]:
    add("lnfactorial", [n], mp.log(mp.factorial(n)))
for n, k in [(52, 5), (10, 3), (100, 50), (1000, 500), (60, 30)]:
    add("comb", [n, k], mp.binomial(n, k))

# ---- incomplete gamma and its derivatives
GA = [(0.5, 0.01), (0.5, 3.0), (1.5, 0.2), (2.0, 5.0), (3.0, 0.5), (5.0, 12.0), (10.0, 3.0), (10.0, 25.0),
      (25.0, 20.0), (100.0, 80.0), (100.0, 130.0), (0.01, 0.5), (7.5, 40.0)]
for a, x in GA:
    am, xm = mp.mpf(a), mp.mpf(x)
    add("gammap", [a, x], P(am, xm))
    add("gammaq", [a, x], Q(am, xm))
    f = xm ** (am - 1) * mp.exp(-xm) / mp.gamma(am)
    add("dgammapdx", [a, x], f)
    add("dgammapdxdx", [a, x], f * ((am - 1) / xm - 1))
    add("dgammapdadx", [a, x], f * (mp.log(xm) - mp.digamma(am)))
    add("dgammapda", [a, x], mp.diff(lambda t: P(t, xm), am))
    add("dgammapdada", [a, x], mp.diff(lambda t: P(t, xm), am, 2))
for a, p in [(0.5, 1e-10), (0.5, 0.3), (2.0, 0.5), (2.0, 0.999999), (10.0, 1e-6), (10.0, 0.95), (100.0, 0.5),
             (3.0, 0.999999999)]:
    am = mp.mpf(a)
    add("invgammap", [a, p], inv_increasing(lambda t: P(am, t), mp.mpf(p), 0, 2000))

# ---- incomplete beta
BA = [(0.5, 0.5, 0.1), (2.0, 3.0, 0.4), (2.0, 3.0, 0.99), (0.3, 4.0, 0.05), (5.0, 0.7, 0.9), (10.0, 10.0, 0.5),
      (50.0, 60.0, 0.3), (50.0, 60.0, 0.6), (200.0, 300.0, 0.41), (1.0, 1.0, 0.37), (0.1, 0.1, 0.999),
      (3.5, 250.0, 0.001)]
for a, b, x in BA:
    add("ibeta", [a, b, x], I(mp.mpf(a), mp.mpf(b), mp.mpf(x)))
for a, b, p in [(2.0, 3.0, 0.5), (0.5, 0.5, 0.01), (10.0, 10.0, 0.975), (50.0, 5.0, 1e-8), (1.0, 4.0, 0.3)]:
    am, bm = mp.mpf(a), mp.mpf(b)
    add("invibeta", [a, b, p], inv_increasing(lambda t: I(am, bm, t), mp.mpf(p), 0, 1))

# ---- 2F1(2/3, 1/3; 5/3; x)
A3, B3, C3 = mp.mpf(2.0 / 3), mp.mpf(1.0 / 3), mp.mpf(5.0 / 3)
for x in [-10.0, -3.0, -1.0, -0.7, -0.3, 0.2, 0.5, 0.8, 0.95, 0.999, 1.0]:
    add("_hyp2f1", [x], mp.hyp2f1(A3, B3, C3, mp.mpf(x)))


# ---- recurrence X_i = X_(i-2) + (2i-3) c X_(i-1)
def X(c, n):
    x2, x1 = mp.mpf(1), mp.mpf(1)
    for i in range(2, n + 1):
        x2, x1 = x1, x2 + (2 * i - 3) * c * x1
    return x1


for c, n in [(0.5, 2), (0.5, 5), (2.0, 10), (0.01, 40), (3.0, 200)]:
    cm = mp.mpf(c)
    add("_lnbk", [c, n], mp.log(X(cm, n)))
    add("_dibk", [c, n], mp.diff(lambda t: mp.log(X(t, n)), cm))
    add("_tribk", [c, n], mp.diff(lambda t: mp.log(X(t, n)), cm, 2))

# ---- chi-squared, F, t
for df, x in [(1, 1e-6), (1, 3.84), (2, 0.5), (5, 11.07), (10, 0.8), (10, 60.0), (30, 30.0), (100, 150.0),
              (3, 200.0), (0.5, 2.0)]:
    a, xm = mp.mpf(df) / 2, mp.mpf(x) / 2
    add("chi2", [df, x], P(a, xm))
    add("chi2tail", [df, x], Q(a, xm))
for df, p in [(1, 0.95), (2, 0.5), (5, 1e-8), (10, 0.999999), (50, 0.025)]:
    a = mp.mpf(df) / 2
    add("invchi2", [df, p], 2 * inv_increasing(lambda t: P(a, t), mp.mpf(p), 0, 2000))
    add("invchi2tail", [df, p], 2 * inv_increasing(lambda t: -Q(a, t), -mp.mpf(p), 0, 2000))


def Fcdf(d1, d2, f):
    return I(d1 / 2, d2 / 2, d1 * f / (d1 * f + d2))


def Fpdf(d1, d2, f):
    return mp.sqrt((d1 * f) ** d1 * d2 ** d2 / (d1 * f + d2) ** (d1 + d2)) / (f * mp.beta(d1 / 2, d2 / 2))


for d1, d2, f in [(1, 5, 0.01), (1, 5, 6.61), (3, 10, 1.0), (5, 2, 19.3), (10, 20, 0.2), (10, 20, 4.5),
                  (2, 100, 3.09), (30, 30, 1.0), (4, 7, 80.0)]:
    m1, m2, fm = mp.mpf(d1), mp.mpf(d2), mp.mpf(f)
    add("F", [d1, d2, f], Fcdf(m1, m2, fm))
    add("Ftail", [d1, d2, f], 1 - Fcdf(m1, m2, fm))
    add("Fden", [d1, d2, f], Fpdf(m1, m2, fm))
for d1, d2, p in [(1, 5, 0.05), (3, 10, 0.5), (10, 20, 0.001), (2, 100, 0.95), (5, 2, 0.2)]:
    m1, m2 = mp.mpf(d1), mp.mpf(d2)
    add("invF", [d1, d2, p], inv_increasing(lambda t: Fcdf(m1, m2, t), mp.mpf(p), 0, 1e6))
    add("invFtail", [d1, d2, p], inv_increasing(lambda t: -(1 - Fcdf(m1, m2, t)), -mp.mpf(p), 0, 1e6))


def tcdf_upper(df, t):
    x = df / (df + t * t)
    g = I(df / 2, mp.mpf(1) / 2, x)
    return g / 2 if t > 0 else 1 - g / 2


for df, t in [(1, 0.5), (1, -3.0), (2, 4.3), (5, -0.2), (10, 2.228), (30, 6.0), (100, -1.98), (3, 50.0)]:
    dm, tm = mp.mpf(df), mp.mpf(t)
    add("ttail", [df, t], tcdf_upper(dm, tm))
    add("tprob", [df, t], I(dm / 2, mp.mpf(1) / 2, dm / (dm + tm * tm)))
    add("tden", [df, t], mp.gamma((dm + 1) / 2) / (mp.sqrt(dm * mp.pi) * mp.gamma(dm / 2)) *
        (1 + tm * tm / dm) ** (-(dm + 1) / 2))
for df, p in [(1, 0.025), (5, 0.975), (10, 0.3), (30, 1e-6), (2, 0.5001)]:
    dm = mp.mpf(df)
    add("invttail", [df, p], inv_increasing(lambda t: -tcdf_upper(dm, t) if t != 0 else -mp.mpf(0.5),
                                            -mp.mpf(p), -1e7, 1e7))

# ---- beta, gamma densities and binomial
for a, b, x in [(2.0, 3.0, 0.4), (0.5, 0.5, 0.01), (10.0, 2.0, 0.97), (1.0, 1.0, 0.3)]:
    am, bm, xm = mp.mpf(a), mp.mpf(b), mp.mpf(x)
    add("betaden", [a, b, x], xm ** (am - 1) * (1 - xm) ** (bm - 1) / mp.beta(am, bm))
for a, b, g, x in [(2.0, 1.5, 0.0, 3.0), (0.5, 2.0, 1.0, 1.5), (7.0, 0.5, -2.0, 1.0)]:
    am, bm, xm = mp.mpf(a), mp.mpf(b), mp.mpf(x) - g
    add("gammaden", [a, b, g, x], xm ** (am - 1) * mp.exp(-xm / bm) / (mp.gamma(am) * bm ** am))
for n, k, p in [(10, 3, 0.2), (10, 10, 0.5), (100, 40, 0.3), (20, 1, 0.01), (1000, 600, 0.55)]:
    add("Binomial", [n, k, p], mp.fsum(mp.binomial(n, j) * mp.mpf(p) ** j * (1 - mp.mpf(p)) ** (n - j)
                                       for j in range(k, n + 1)))
for n, k, P0 in [(10, 3, 0.2), (10, 3, 0.8), (50, 25, 0.5), (20, 19, 0.01)]:
    nm = n
    # pi with P(X >= k) = P0 for P0 <= 0.5, P(X >= k+1)... see the routine: for P > 0.5 the
    # equation is I_pi(k+1, n-k) = P.
    if P0 <= 0.5:
        ref = inv_increasing(lambda t: I(mp.mpf(k), mp.mpf(n - k + 1), t), mp.mpf(P0), 0, 1)
    else:
        ref = inv_increasing(lambda t: I(mp.mpf(k + 1), mp.mpf(n - k), t), mp.mpf(P0), 0, 1)
    add("invbinomial", [n, k, P0], ref)

# ---- noncentral distributions (Poisson mixtures at 50 digits)
for df, L, x in [(2, 1.0, 1.0), (5, 3.0, 10.0), (10, 20.0, 25.0), (1, 0.5, 0.01), (50, 100.0, 200.0),
                 (3, 0.0, 4.0)]:
    dm, r, xm = mp.mpf(df), mp.mpf(L) / 2, mp.mpf(x)
    add("nchi2", [df, L, x], mixture(r, lambda j: P(dm / 2 + j, xm / 2)) if L > 0 else P(dm / 2, xm / 2))
for a, b, L, x in [(2.0, 3.0, 1.0, 0.4), (5.0, 5.0, 10.0, 0.7), (0.5, 2.0, 50.0, 0.2), (10.0, 4.0, 0.3, 0.9)]:
    am, bm, r, xm = mp.mpf(a), mp.mpf(b), mp.mpf(L) / 2, mp.mpf(x)
    add("nibeta", [a, b, L, x], mixture(r, lambda j: I(am + j, bm, xm)))
    add("nbetaden", [a, b, L, x], mixture(r, lambda j: xm ** (am + j - 1) * (1 - xm) ** (bm - 1) /
                                          mp.beta(am + j, bm)))
for d1, d2, L, f in [(3, 10, 2.0, 1.5), (5, 20, 10.0, 4.0), (1, 8, 0.5, 0.3)]:
    m1, m2, r, fm = mp.mpf(d1), mp.mpf(d2), mp.mpf(L) / 2, mp.mpf(f)
    y = m1 * fm / (m2 + m1 * fm)
    add("nFtail", [d1, d2, L, f], 1 - mixture(r, lambda j: I(m1 / 2 + j, m2 / 2, y)))
    add("nFden", [d1, d2, L, f], mixture(r, lambda j: Fpdf(m1 + 2 * j, m2, fm * m1 / (m1 + 2 * j)) *
                                         m1 / (m1 + 2 * j)))
for df, L, p in [(2, 1.0, 0.5), (5, 3.0, 0.95), (10, 20.0, 0.05)]:
    dm, r = mp.mpf(df), mp.mpf(L) / 2
    add("invnchi2", [df, L, p], inv_increasing(lambda t: mixture(r, lambda j: P(dm / 2 + j, t / 2)),
                                               mp.mpf(p), 0, 1440))
for df, x, p in [(2, 5.0, 0.3), (5, 10.0, 0.5)]:
    dm, xm = mp.mpf(df), mp.mpf(x)
    add("npnchi2", [df, x, p], inv_increasing(lambda t: -mixture(t / 2, lambda j: P(dm / 2 + j, xm / 2)),
                                              -mp.mpf(p), 0, 1000))
for a, b, L, p in [(2.0, 3.0, 1.0, 0.5), (5.0, 5.0, 10.0, 0.1)]:
    am, bm, r = mp.mpf(a), mp.mpf(b), mp.mpf(L) / 2
    add("invnibeta", [a, b, L, p], inv_increasing(lambda t: mixture(r, lambda j: I(am + j, bm, t)),
                                                  mp.mpf(p), 0, 1))
for d1, d2, L, p in [(3, 10, 2.0, 0.3), (5, 20, 10.0, 0.05)]:
    m1, m2, r = mp.mpf(d1), mp.mpf(d2), mp.mpf(L) / 2
    add("invnFtail", [d1, d2, L, p],
        inv_increasing(lambda t: mixture(r, lambda j: I(m1 / 2 + j, m2 / 2, m1 * t / (m2 + m1 * t))),
                       1 - mp.mpf(p), 0, 1000))

# ---- E|m + s Z|^k for Z standard normal
for m, s, k in [(0.0, 1.0, 1.0), (1.0, 1.0, 1.0), (0.5, 2.0, 3.0), (-1.5, 0.7, 2.0), (2.0, 1.0, 0.5),
                (0.3, 1.0, 4.0)]:
    mm, sm, km = mp.mpf(m), mp.mpf(s), mp.mpf(k)
    val = mp.quad(lambda z: abs(mm + sm * z) ** km * mp.npdf(z), [-mp.inf, -mm / sm, mp.inf])
    add("_Eabsk", [m, s, k], val)

for name, args, val in rows:
    print('    {"%s", %s, %s},' % (name, ", ".join(repr(float(a)) for a in args), repr(val)))
