* _predict after tobit and cnreg: the linear prediction and its standard
* error come from the coefficients alone (sigma, "_se", is no regressor),
* checked against survival's survreg (tobit_predict_ref.do, written by
* tobit_predict_ref.R).
set more off
quietly run tobit_predict_ref.do
insheet using affairs.csv, comma clear double
quietly tobit affairs age yearsmarried religiousness occupation rating, ll(0) tolerance(1e-8)
_predict double xb
_predict double se, stdp
foreach i in 1 2 300 601 {
    assert reldif(xb[`i'], l0_xb`i') < 1e-6 & reldif(se[`i'], l0_se`i') < 1e-5
}
quietly summarize xb
assert reldif(r(sum), l0_sumxb) < 1e-6
quietly summarize se
assert reldif(r(sum), l0_sumse) < 1e-5
* the default is the linear prediction
_predict double d
assert d == xb
* cnreg, censored below 0 and above 4
gen cens = cond(affairs <= 0, -1, cond(affairs >= 4, 1, 0))
gen ycens = min(affairs, 4)
quietly cnreg ycens age yearsmarried religiousness occupation rating, censored(cens) tol(1e-8)
_predict double xb4, xb
_predict double se4, stdp
foreach i in 1 2 300 601 {
    assert reldif(xb4[`i'], l4_xb`i') < 1e-6 & reldif(se4[`i'], l4_se`i') < 1e-5
}
quietly summarize xb4
assert reldif(r(sum), l4_sumxb) < 1e-6
quietly summarize se4
assert reldif(r(sum), l4_sumse) < 1e-5
* a missing regressor makes the prediction missing; if and in
replace age = . in 5
_predict double m if rating > 2 in 1/10
list rating age m xb4 in 1/10 if m != xb4
* statistics the results do not allow
capture noisily _predict r, residuals
assert _rc == 198
capture noisily _predict r, stdr
assert _rc == 198
