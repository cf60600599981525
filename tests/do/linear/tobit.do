* tobit and cnreg: censored-normal regression through the maximizer,
* against AER's tobit on the Affairs data (tobit_ref.R); uncensored data
* give least squares with sigma^2 = rss/N and its log likelihood.  The
* maximizer leaves the variance of the point before its last step, so the
* comparisons of standard errors tighten the parameter tolerance.
set more off
quietly run tobit_ref.do
insheet using affairs.csv, comma clear double
tobit affairs age yearsmarried religiousness occupation rating, ll(0)
quietly tobit affairs age yearsmarried religiousness occupation rating, ll(0) tolerance(1e-8)
matrix b = e(b)
matrix V = e(V)
matrix b1 = b[1, 1..6]
assert mreldif(b1, r_tb) < 1e-6
assert reldif(b[1,7], r_tsig) < 1e-6 & reldif(e(ll), r_tll) < 1e-8
forvalues j = 1/6 {
    assert reldif(sqrt(V[`j',`j']), r_tse[1,`j']) < 1e-6
}
display e(N) " " e(df_m) " " "`e(cmd)' `e(predict)' " e(llopt)
* both limits; the upper one as a value, the lower as a switch
tobit affairs age yearsmarried religiousness occupation rating, ll ul(4) nolog tol(1e-8)
matrix b = e(b)
matrix V = e(V)
matrix b1 = b[1, 1..6]
assert mreldif(b1, r_t4b) < 1e-6 & reldif(e(ll), r_t4ll) < 1e-8
forvalues j = 1/6 {
    assert reldif(sqrt(V[`j',`j']), r_t4se[1,`j']) < 1e-6
}
* cnreg with the matching indicator (and y at the limits) equals tobit
gen cens = cond(affairs <= 0, -1, cond(affairs >= 4, 1, 0))
gen ycens = min(affairs, 4)
cnreg ycens age yearsmarried religiousness occupation rating, censored(cens) nolog tol(1e-8)
matrix b2 = e(b)
assert mreldif(b, b2) < 1e-8
display "`e(censored)'"
* replay; the other command's results are not replayed
cnreg, level(90)
capture noisily tobit
display _rc
* uncensored data: least squares, sigma^2 = rss/N
quietly regress affairs age yearsmarried
local ll = e(ll)
local s = sqrt(e(rss)/e(N))
matrix bo = e(b)
tobit affairs age yearsmarried, ll(-1) nolog tol(1e-8)
matrix b = e(b)
matrix b1 = b[1, 1..3]
assert mreldif(b1, bo) < 1e-6 & reldif(b[1,4], `s') < 1e-6 & reldif(e(ll), `ll') < 1e-9
* the errors
capture noisily tobit affairs age
display _rc
capture noisily cnreg affairs age
display _rc
capture noisily tobit affairs age, ll(100)
display _rc
capture noisily tobit affairs, ll(0) noconstant
display _rc
