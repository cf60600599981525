* cox: the partial likelihood on survival's lung data against coxph
* (cox_ref.R) for the Breslow, Efron and exact partial treatments of ties,
* the exact marginal likelihood against a Gauss-Laguerre sum, the log
* likelihood at given coefficients, strata, entry times, a covariate
* interacted with time, robust variance and gamma frailty; the texts,
* errors and replays.
set more off
quietly run cox_ref.do
insheet using lung.csv, comma clear double
cox time age sex ph_ecog, dead(dead)
foreach m in breslow efron exactp {
    local t = cond("`m'" == "exactp", "ex", substr("`m'", 1, 2))
    quietly cox time age sex ph_ecog, dead(dead) `m' tolerance(1e-10)
    matrix b = e(b)
    matrix V = e(V)
    assert mreldif(b, r_`t'b) < 1e-6
    forvalues j = 1/3 {
        assert reldif(sqrt(V[`j',`j']), r_`t'se[1,`j']) < 1e-6
    }
    assert reldif(e(ll), r_`t'll) < 1e-8 & reldif(e(ll_0), r_`t'll0) < 1e-10
    * the log likelihood at given starting values
    quietly cox time age sex ph_ecog, dead(dead) `m' matfrom(r_b0) iterate(0)
    assert reldif(e(ll_0), r_`t'at0) < 1e-10
}
display e(N) " " e(df_m) " `e(cmd)' `e(depvar)' `e(ties)' `e(method)' `e(predict)' `e(chi2type)'"
* the exact marginal likelihood
cox time age sex ph_ecog, dead(dead) exactm matfrom(r_b0) nolog
assert reldif(e(ll_0), r_emat0) < 1e-10
quietly cox time age sex ph_ecog, dead(dead) exactm tolerance(1e-10)
matrix b = e(b)
assert mreldif(b, r_emb) < 1e-5 & reldif(e(ll), r_emll) < 1e-9
* strata, entry times and a covariate interacted with analysis time
cox time age ph_ecog, dead(dead) strata(sex) nolog tolerance(1e-10)
matrix b = e(b)
matrix V = e(V)
assert mreldif(b, r_stb) < 1e-6 & reldif(e(ll), r_stll) < 1e-8
assert reldif(sqrt(V[2,2]), r_stse[1,2]) < 1e-6
display "`e(strata)' $S_E_svn"
cox time age sex ph_ecog, dead(dead) t0(t0) nolog tolerance(1e-10)
matrix b = e(b)
matrix V = e(V)
assert mreldif(b, r_t0b) < 1e-6 & reldif(e(ll), r_t0ll) < 1e-8
assert reldif(sqrt(V[3,3]), r_t0se[1,3]) < 1e-6
cox time age sex ph_ecog, dead(dead) tvc(age) nolog tolerance(1e-10)
matrix b = e(b)
matrix V = e(V)
assert mreldif(b, r_ttb) < 1e-6 & reldif(e(ll), r_ttll) < 1e-8
forvalues j = 1/4 {
    assert reldif(sqrt(V[`j',`j']), r_ttse[1,`j']) < 1e-6
}
display "`e(texp)'"
* robust variance: the sandwich of the efficient score residuals
cox time age sex ph_ecog, dead(dead) robust nolog tolerance(1e-10)
matrix V = e(V)
forvalues j = 1/3 {
    assert reldif(sqrt(V[`j',`j']), r_rse[1,`j']) < 1e-6
}
* gamma frailty with theta fixed
quietly cox time age sex ph_ecog, dead(dead) theta(0.5) gampen(g) tolerance(1e-10)
matrix b = e(b)
assert mreldif(b, r_frb) < 1e-5
* hazard ratios on replay; the refining block of the iteration log
cox, hr noheader
cox time age, dead(dead) iterate(2)
cox time age, dead(dead) norefine nolog
* no tied failure times
cox time2 age, dead(dead) efron nolog
display "`e(ties)' `e(method)'"
* errors
capture noisily cox time age, dead(dead) efron exactp
assert _rc == 198
gen t1 = t0
replace t1 = time in 5
capture noisily cox time age, dead(dead) t0(t1)
assert _rc == 498
gen id = 1
capture noisily cox time age, dead(dead) id(id)
assert _rc == 498
capture noisily cox time age, dead(dead) t0(t0) id(id)
assert _rc == 198
capture noisily cox time age, dead(dead) tvc(sex) texp(cond(time > 500, ., time))
assert _rc == 459
capture noisily cox time age, dead(dead) texp(time)
assert _rc == 198
gen g2 = g - 0.5
capture noisily cox time age, dead(dead) theta(1) gampen(g2)
assert _rc == 459
capture noisily cox time age, dead(dead) theta(0) gampen(g)
assert _rc == 198
capture noisily cox time age [fw=g], dead(dead) efron
assert _rc == 101
capture noisily cox time age, dead(dead) exactm robust
assert _rc == 101
capture noisily cox time age, dead(dead) exactp tvc(sex)
assert _rc == 101
capture noisily cox time age, dead(dead) exactp schoenfeld(s*)
assert _rc == 101
capture noisily cox time age, dead(dead) esr(a b)
assert _rc == 198
quietly logit dead age
capture noisily cox
assert _rc == 301
