* After regress: _predict's regression statistics, get(VCE), _se[] and
* _test, against R (regress_ref.R: residuals, hatvalues, rstandard,
* rstudent, cooks.distance, predict(se.fit=TRUE), vcov, anova).
set more off
insheet using regress_data.csv, comma clear double
quietly run regress_ref.do
quietly regress y x1 x2 x3
foreach s in resid hat rstandard rstudent cooksd stdp stdf stdr {
    _predict double p_`s', `s'
    assert reldif(p_`s', r_`s') < 1e-9
}
matrix V = get(VCE)
assert mreldif(V, r_V) < 1e-10
assert reldif(_se[x2], sqrt(r_V[2,2])) < 1e-10
_test x1 x2
assert reldif(r(F), r_Ftest) < 1e-10 & r(df) == 2 & r(df_r) == 16
assert reldif(r(p), r_ptest) < 1e-8
* weighted data: rstandard is not possible
quietly regress y x1 x2 x3 [aw=w]
capture noisily _predict double rs, rstandard
display _rc
