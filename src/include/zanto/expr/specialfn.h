// Special functions and probability distributions.
//
// Plain functions of doubles: a missing argument, an argument outside the
// domain, an overflow or a failed iteration give "." (never .a-.z), except
// for the rounding routines in mathfn.h.  Nothing here prints.  The long
// iterations pump messages (con_pollmessages) through the shared iteration
// counter and return "." as soon as a Break is pending (break_rc stays set).
#pragma once

// ---- rounding and polynomials -------------------------------------------------
double math_abs(double x);
double math_copysign(double x, double y);
double math_ceil(double x);
double math_trunc(double x);
double math_horner(double x, const double* c, int n);   // c0 x^n + ... + cn
double math_horner1(double x, const double* c, int n);  // x^n + c0 x^(n-1) + ... + c(n-1)

// ---- gamma family ---------------------------------------------------------------
double math_lngamma(double x);
double math_gamma(double x);
double math_digamma(double x);
double math_trigamma(double x);
double math_lnfactorial(double n);
double math_comb(double n, double k);

// ---- incomplete gamma (a, x) --------------------------------------------------
// what: 0 dP/dx, 1 d2P/dx2, 2 d2P/dadx, 3 dP/da, 4 d2P/da2, 5 P (series) or Q (fraction)
double math_gammap_series(double a, double x, double lngamma_a, int what);
double math_gammaq_cf(double a, double x, double lngamma_a, int what);
double math_gammap(double a, double x);
double math_gammaq(double a, double x);
double math_dgammapda(double a, double x);
double math_dgammapdx(double a, double x);
double math_dgammapdada(double a, double x);
double math_dgammapdadx(double a, double x);
double math_dgammapdxdx(double a, double x);
double math_invgammap(double a, double p);
double math_invgammaq(double a, double q);

// ---- incomplete beta (a, b, x) ------------------------------------------------
double math_ibeta(double a, double b, double x);
double math_ibeta_core(double a, double b, double x);
double math_ibetac_core(double a, double b, double x);  // 1 - I_(1-x)(a,b) = I_x(b,a)
double math_ibeta_series(double a, double b, double x);
double math_ibeta_cf1(double a, double b, double x);
double math_ibeta_cf2(double a, double b, double x);
double math_invibeta(double a, double b, double p);

// ---- Gauss hypergeometric function and the polynomial recurrence ------------
double math_hyp2f1(double a, double b, double c, double x);
double math_hyp2f1_series(double a, double b, double c, double x, double* err);
double math_hyp2f1_near1(double a, double b, double c, double x, double* err);
double math_lnbk(double c, double n);
double math_dibk(double c, double n);
double math_tribk(double c, double n);

// ---- distributions (routine argument order; see each) -----------------------
double dist_chi2(double x, double df);
double dist_chi2tail(double x, double df);
double dist_invchi2(double df, double p);
double dist_invchi2tail(double df, double q);
double dist_invchi(double df, double q);
double dist_gammaden(double a, double b, double g, double x);
double dist_fden(double df1, double df2, double f);
double dist_fcdf(double f, double df1, double df2);
double dist_ftail(double f, double df1, double df2);
double dist_invf(double df1, double df2, double p);
double dist_invftail(double df1, double df2, double p);
double dist_tden(double df, double t);
double dist_ttail(double t, double df);
double dist_tprob(double t, double df);
double dist_invttail(double p, double df);
double dist_invt(double p, double df);
double dist_betaden(double a, double b, double x);
double dist_binomial(double n, double k, double pi);
double dist_invbinomial(double n, double k, double p);
double dist_nchi2(double df, double lambda, double x);
double dist_invnchi2(double df, double lambda, double p);
double dist_npnchi2(double df, double x, double p);
double dist_nibeta(double a, double b, double lambda, double x);
double dist_nbetaden(double a, double b, double lambda, double x);
double dist_invnibeta(double a, double b, double lambda, double p);
double dist_nftail(double df1, double df2, double lambda, double f);
double dist_nfden(double df1, double df2, double lambda, double f);
double dist_invnftail(double df1, double df2, double lambda, double p);
double dist_eabsk(double m, double s, double k);
double dist_eabsk_series(double mu, double k);
