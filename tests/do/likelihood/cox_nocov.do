* cox with the time variable alone: a model with no covariates fits, shows
* its header and a table without coefficient rows, and replays; plain and
* stratified, the log likelihood against coxph(Surv(t, d) ~ 1) and
* ~ strata(s) (cox_nocov_ref.R).  The residual options are not read then.
set more off
quietly run cox_nocov_ref.do
set obs 20
gen i = _n
gen t = i + mod(i*7,5)/10
gen d = mod(i,4) != 0
gen s = mod(i,2)
cox t, dead(d) nolog
assert reldif(e(ll), r_ll) < 1e-12 & reldif(e(ll_0), r_ll) < 1e-12
display e(N) " " e(df_m) " " e(chi2) " `e(cmd)' `e(depvar)' `e(ties)' `e(method)'"
* no coefficients are posted (nothing of the constant of the collinearity check)
capture noisily matrix list e(b)
cox
cox, hr noheader
cox t, dead(d) strata(s) nolog
assert reldif(e(ll), r_stll) < 1e-12
display "`e(strata)'"
cox
capture noisily cox t, dead(d) esr(e1) nolog
display _rc
