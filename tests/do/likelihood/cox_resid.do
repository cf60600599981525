* cox after the fit: martingale, efficient score, Schoenfeld and scaled
* Schoenfeld residuals and the baseline cumulative hazard of the Breslow
* and Efron fits against residuals.coxph and basehaz, the baseline survivor
* on untied times against survfit's product-limit form (cox_ref.R, the
* references are the r_* columns of lung.csv); a subject censored before
* the first failure.
set more off
insheet using lung.csv, comma clear double
cox time age sex ph_ecog, dead(dead) mgale(mg) esr(e*) schoenfeld(s*) scaledsch(ss*) basechazard(bch) tolerance(1e-10) nolog
assert reldif(mg, r_mgale) < 1e-8
assert reldif(bch, r_bch) < 1e-8
forvalues j = 1/3 {
    assert reldif(e`j', r_esr`j') < 1e-8
    assert (missing(s`j') & missing(r_sch`j')) | reldif(s`j', r_sch`j') < 1e-8
    assert (missing(ss`j') & missing(r_ssch`j')) | reldif(ss`j', r_ssch`j') < 1e-8
}
describe mg e1 e2 e3 s1 ss1 bch
* the Efron forms
drop mg e1-e3 s1-s3 ss1-ss3 bch
cox time age sex ph_ecog, dead(dead) efron mgale(mg) esr(e*) schoenfeld(s*) basechazard(bch) tolerance(1e-10) nolog
assert reldif(mg, r_emgale) < 1e-8 & reldif(bch, r_ebch) < 1e-8
forvalues j = 1/3 {
    assert reldif(e`j', r_eesr`j') < 1e-8
    assert (missing(s`j') & missing(r_esch`j')) | reldif(s`j', r_esch`j') < 1e-8
}
cox time2 age sex ph_ecog, dead(dead) basesurv(bs) basehc(bh) tolerance(1e-10) nolog
assert reldif(bs, r_bs) < 1e-8
assert missing(bh) == (dead == 0)
* censored before the first failure: survivor 1, cumulative hazard 0
drop _all
input t d x
1 0 0
2 1 1
3 1 0
3 0 1
4 1 1
5 1 0
end
cox t x, dead(d) basesurv(s) basechazard(c) mgale(m) nolog
list
assert s[1] == 1 & c[1] == 0
