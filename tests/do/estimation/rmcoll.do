* _rmcoll: collinear regressors are dropped in varlist order after the
* constant, the sample is marked with if/in/weights, and too few
* observations are refused.
drop _all
set obs 10
gen x1 = _n
gen x2 = mod(_n, 3)
gen x3 = x1
gen c = 3
gen double z = x1 + 2*x2
_rmcoll x1 x2 x3
return list
display "$S_1"
_rmcoll x1 x2 z x3
display "`r(varlist)'"
* a constant regressor goes in favour of the constant; noconstant keeps it
_rmcoll x1 c
display "`r(varlist)'"
_rmcoll x1 c, noconstant
display "`r(varlist)'"
* the sample
capture noisily _rmcoll x1 x2 x3 if x1 > 20
display _rc
capture noisily _rmcoll x1 x2 x3 if x1 == 1
display _rc
_rmcoll x1 x2 in 9/10
display "`r(varlist)'"
replace x2 = . in 1/8
capture noisily _rmcoll x1 x2
display _rc
replace x2 = mod(_n, 3)
* weights: non-integer frequency weights, analytic weights, untyped weights
gen w = 1.5
capture noisily _rmcoll x1 x2 [fw=w]
display _rc
_rmcoll x1 x2 [aw=w]
_rmcoll x1 x2 [w=x1]
_rmcoll x1 x2 [iw=w]
_rmcoll x1 x2 [pw=w]
gen zw = 0
capture noisily _rmcoll x1 x2 [aw=zw]
display _rc
* time-series operators keep their prefixes in r(varlist)
gen t = _n
char _dta[_TStvar] t
sort t
_rmcoll x1 L.x1 L.x3 x2
display "`r(varlist)'"
* no varlist sets nothing
_rmcoll
return list
