* regress with a parenthesised group of instruments: two-stage least squares.
* CigarettesSW (1995) against AER's ivreg, with robust against vcovHC HC1
* (regress_ref.R); instruments equal to the regressors give least squares.
set more off
insheet using cig95.csv, comma clear double
quietly run iv_ref.do
regress lpacks lrprice lrincome (lrincome tdiff rtax)
matrix b = e(b)
matrix V = e(V)
assert mreldif(b, r_ivb) < 1e-9 & mreldif(V, r_ivV) < 1e-9
assert reldif(e(rmse), r_ivrmse) < 1e-9 & reldif(e(r2), r_ivr2) < 1e-9
display "`e(model)' `e(predict)'"
regress lpacks lrprice lrincome (lrincome tdiff rtax), robust
matrix V = e(V)
assert mreldif(V, r_ivHC1) < 1e-9
* the instruments equal to the regressors: least squares
quietly regress lpacks lrprice lrincome
matrix b0 = e(b)
matrix V0 = e(V)
quietly regress lpacks lrprice lrincome (lrprice lrincome)
matrix b = e(b)
matrix V = e(V)
assert mreldif(b, b0) < 1e-10 & mreldif(V, V0) < 1e-10
* without a constant r2 and F are missing
regress lpacks lrprice lrincome (lrincome tdiff rtax), noconstant
assert e(r2) == . & e(F) == .
* too few instruments; two groups; no regressor before the group
capture noisily regress lpacks lrprice lrincome (tdiff)
display _rc
capture noisily regress lpacks lrprice lrincome (tdiff), nocheckorder
display _rc
capture noisily regress lpacks lrprice (tdiff) (rtax)
display _rc
capture noisily regress lpacks (tdiff rtax)
display _rc
capture noisily regress lpacks lrprice (tdiff rtax), hc2
display _rc
