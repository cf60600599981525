* summarize, detail: the 61-column block, its title, the extremes,
* percentiles and moments, weights, formats and the saved results.
* Weighted moments are checked against R on the data with every value
* repeated by its frequency weight (stats_ref.R, detail_ref.do).
set more off
drop _all
set obs 3
gen x = _n
* 1, 2, 3: smallest 1, 2, 3, "."; largest 3, 2, 1, "."; p50 2; skewness 0;
* kurtosis 1.5
summarize x, detail
return list
display _result(7) " " _result(10) " " _result(14) " " _result(15) " " _result(16) " " _result(17) " " _result(18)
* a constant: Var 0, skewness and kurtosis "."
gen c = 7
summarize c, d
assert r(Var) == 0 & r(skewness) == . & r(kurtosis) == .
* one observation
summarize x in 3, d
* a label longer than 50 characters is titled on centred lines
label variable x "A rather long variable label that must be wrapped onto two lines"
summarize x, d
* no observations: the title, the rule and the note; r(N), r(sum_w), r(sum)
summarize x if x > 5, detail
display _rc
return list
* importance weights are refused before anything is printed
capture noisily summarize x [iw=c], detail
display _rc
* a date variable with format: dates right-aligned, moments as numbers
gen d = mdy(1, 1, 2000) + 100*_n
format d %dD/N/Y
summarize d, detail format
* frequency weights against R on the repeated data
insheet using detail_data.csv, comma clear double
quietly run detail_ref.do
summarize x [fw=w], detail
assert r(N) == r_N & r(sum_w) == r_N
assert reldif(r(mean), r_mean) < 1e-14 & reldif(r(Var), r_Var) < 1e-14
assert reldif(r(skewness), r_skew) < 1e-13 & reldif(r(kurtosis), r_kurt) < 1e-13
assert r(p25) == r_p25 & r(p50) == r_p50 & r(p75) == r_p75
* analytic weights: N is the number of observations
quietly summarize x [aw=w], detail
assert r(N) == 12 & r(sum_w) == r_N & reldif(r(Var), r_aVar) < 1e-14
quietly summarize x [aw=w]
assert reldif(r(Var), r_aVar) < 1e-14
quietly summarize x [iw=w]
assert reldif(r(Var), r_iVar) < 1e-14
