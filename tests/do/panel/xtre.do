* _XTRENORM: the quadrature log likelihood at the starting coefficients (the
* first line of the iteration log) and its maximum for probit, logit,
* cloglog, Poisson and interval regression against the same likelihood
* written in R (xtre_ref.R); linear regression against lme4's maximum
* likelihood fit; the starting-value search; e(N_cd); failures.
set more off
quietly run xtre_ref.do
insheet using xtre.csv, comma clear double
generate byte one = 1
foreach m in probit logit cloglog poisson intreg {
    local y = cond("`m'" == "poisson", "yc", "yb")
    if "`m'" == "intreg" {
        local y y1 y2
        local c cvar(ctype)
    }
    matrix b = b0_`m'
    display "R at b0: " %10.0g r_ll0_`m'
    _XTRENORM `y' x1 x2, i(id) w(w) b(b) `m' `c' quad(12) norefine iterate(0)
    quietly _XTRENORM `y' x1 x2, i(id) w(w) b(b) `m' `c' quad(12) norefine
    matrix eb = e(b)
    assert mreldif(eb, r_b_`m') < 1e-5
    assert reldif(e(ll), r_ll_`m') < 1e-9
    display "`m': " e(cmd) " " e(depvar) " " e(N) " " e(df_m) " " e(chi2type)
}

* linear regression on sleepstudy: lmer(REML = FALSE)
insheet using sleepstudy.csv, comma clear double
generate byte one = 1
matrix b = (5, 200, 20, 20)
_XTRENORM reaction days, i(subject) w(one) b(b) regress tolerance(1e-8)
matrix eb = e(b)
assert mreldif(eb, r_b_regress) < 1e-6
assert reldif(e(ll), r_ll_regress) < 1e-9
display e(cmd) " " e(N) " " e(df_m) " " %9.4f e(chi2)
matrix list e(b), format(%9.4f)
* negative starting sigmas: the same likelihood, so the same fit up to sign
matrix b = (10, 250, -30, -25)
_XTRENORM reaction days, i(subject) w(one) b(b) regress tolerance(1e-8) nolog
matrix eb = e(b)
assert reldif(e(ll), r_ll_regress) < 1e-9
display reldif(abs(eb[1,3]), r_b_regress[1,3]) < 1e-6 " " reldif(abs(eb[1,4]), r_b_regress[1,4]) < 1e-6

* a probit likelihood that rises up to rho = .8 starts at .7
insheet using xtre_rho.csv, comma clear double
matrix b = (.1, .05, 3)
_XTRENORM y z, i(id) w(w) b(b) probit quad(12) iterate(0)
display "R at rho = .7: " %10.0g r_ll_rho07

* failures and edge cases
insheet using xtre.csv, comma clear double
matrix b = b0_probit
_XTRENORM
capture noisily _XTRENORM yb x1 x2, i(id) w(w) b(b) probit logit
display _rc
capture noisily _XTRENORM yb x1 x2, i(id) w(w) b(b)
display _rc
capture noisily _XTRENORM yb x1 x2, w(w) b(b) probit
display _rc
capture noisily _XTRENORM yb x1 x2, i(id) w(w) probit
display _rc
capture noisily _XTRENORM y1 y2 x1 x2, i(id) w(w) b(b0_intreg) intreg
display _rc
matrix b3 = (1, 2, 3)
capture noisily _XTRENORM yb x1 x2, i(id) w(w) b(b3) probit
display _rc
capture noisily _XTRENORM yb x1 x2, i(id) w(w) b(b) probit quad(0)
display _rc
capture noisily _XTRENORM yb x1 x2 in 1/2, i(id) w(w) b(b) probit
display _rc
capture noisily _XTRENORM yb x1 x2 if x1 > 0, i(id) w(w) b(b) probit
display _rc
* quad() is not bounded by the number of observations
quietly _XTRENORM yb x1 x2 in 1/12, i(id) w(w) b(b) probit quad(30) norefine
display e(N) " " e(N_cd)
* equal interval bounds: the panel's likelihood falls to the floor
quietly replace y2 = y1 if ctype == 4 & inlist(id, 3, 7)
quietly _XTRENORM y1 y2 x1 x2, i(id) w(w) b(b0_intreg) intreg cvar(ctype) quad(12) norefine iterate(0)
display e(N_cd)
