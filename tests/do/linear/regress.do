* regress: the header and table as laid out, the options, replay, weights,
* by-groups and the errors.  Numbers are checked against R (regress_ref.R:
* summary(lm), confint, logLik, anova).
set more off
insheet using regress_data.csv, comma clear double
quietly run regress_ref.do
regress y x1 x2 x3
matrix b = e(b)
matrix V = e(V)
assert mreldif(b, r_b) < 1e-10
assert mreldif(V, r_V) < 1e-10
assert reldif(e(F), r_F) < 1e-10 & reldif(e(r2), r_r2) < 1e-10 & reldif(e(r2_a), r_r2a) < 1e-10
assert reldif(e(rmse), r_rmse) < 1e-10 & reldif(e(rss), r_rss) < 1e-10 & reldif(e(mss), r_mss) < 1e-10
assert reldif(e(ll), r_ll) < 1e-10 & reldif(e(ll_0), r_ll0) < 1e-10
assert e(N) == 20 & e(df_m) == 3 & e(df_r) == 16
assert reldif(2*ttail(e(df_r), abs(_b[x1]/_se[x1])), r_p_x1) < 1e-8
assert reldif(_b[x1] - invttail(16, .025)*_se[x1], r_ci[1,1]) < 1e-10
assert reldif(_b[_cons] + invttail(16, .025)*_se[_cons], r_ci[4,2]) < 1e-10
display _result(1) " " _result(3) " " _result(5) " " %9.4f _result(9)
* replay with display options
regress, level(90) noheader
regress, beta plus
regress, eform(odds)
* constant only: b is the mean, F = 0
regress y
assert reldif(_b[_cons], r_ybar) < 1e-12 & e(F) == 0 & e(df_m) == 0 & e(mss) == 0
* a duplicated regressor is dropped and the rank falls by one
gen double x1b = x1
regress y x1 x1b x2
assert e(df_m) == 2 & _b[x1b] == 0 & _se[x1b] == 0
* dof(10) sets the residual degrees of freedom
quietly regress y x1 x2 x3, dof(10)
assert e(df_r) == 10 & reldif(_se[x1], r_se_dof10) < 1e-10
* hascons: a constant among the regressors hides _cons; none gives the note
gen one = 1
regress y x1 one, hascons
regress y x1, hascons
* noconstant: raw sums of squares; mse1
regress y x1 x2, noconstant
quietly regress y x1, mse1
assert e(rmse) == 1 & e(df_r) == 20
* tsscons, bmat and rssmat give the same fit
quietly regress y x1 x2 x3, bmat rssmat
matrix b2 = e(b)
assert mreldif(b2, r_b) < 1e-10 & reldif(e(rss), r_rss) < 1e-9
quietly regress y x1 x2, noconstant tsscons
assert e(df_m) == 1
* means and depname()
regress y x1, means depname(outcome)
display "`e(depvar)'"
* frequency weights equal the expanded data
quietly regress y x1 x2 x3 [fw=w]
matrix b = e(b)
matrix V = e(V)
assert mreldif(b, r_b_fw) < 1e-10 & mreldif(V, r_V_fw) < 1e-10 & e(N) == 50
assert reldif(e(rmse), r_rmse_fw) < 1e-10
* analytic weights: normalised to mean 1
regress y x1 x2 x3 [aw=w]
matrix b = e(b)
assert mreldif(b, r_b_aw) < 1e-10 & reldif(e(rmse), r_rmse_aw) < 1e-10 & e(N) == 20
regress y x1 x2 x3 [w=w], noheader
* by-groups: group 3 has no observations and passes
replace g = 3 in 20
replace y = . in 20
sort g
by g: regress y x1
* time-series operators
drop _all
set obs 8
gen t = _n
gen y = t^2/3 + mod(t^2, 5)
char _dta[_TStvar] t
sort t
regress y L.y L2.y
display "`e(depvar)'"
matrix b = e(b)
gen ly = y[_n-1]
gen l2y = y[_n-2]
quietly regress y ly l2y
matrix b2 = e(b)
assert mreldif(b, b2) < 1e-12
regress D.y L.y
display "`e(depvar)'"
* the errors
drop _all
set obs 3
gen y = _n
gen x = _n^2
gen w = 2
replace w = 4 in 3
regress y x [aw=w]
capture noisily regress y, noconstant
display _rc
capture noisily regress y x, cluster(w) beta
display _rc
capture noisily regress y x [iw=w], robust
display _rc
capture noisily regress y x, dof(0)
display _rc
capture noisily regress y x, hc2 cluster(w)
display _rc
capture noisily regress y x if y > 5, robust score(sc)
display _rc
* a failed fit leaves no results and no variables behind
display "`e(cmd)'" c(k)
capture noisily regress
display _rc
