* _huber: the sandwich from a score and a weight variable.  With the
* residual and 1 it is R's vcovHC HC0; with group() on data sorted by the
* groups it is vcovCL HC0 without adjustment (regress_ref.R).
set more off
insheet using regress_data.csv, comma clear double
quietly run regress_ref.do
quietly regress y x1 x2 x3
_predict double e, resid
gen one = 1
capture noisily _huber
display _rc
_huber e one
matrix V = e(V)
assert mreldif(V, r_HC0) < 1e-10
display "`e(cmd)' `e(depvar)' " e(N)
* alone it redisplays
_huber, level(90)
* clusters are runs of group(): sorted by id they are the ids
sort id
quietly regress y x1 x2 x3
_huber e one, group(id)
matrix V = e(V)
assert mreldif(V, r_CL0) < 1e-10
* a string group variable, eform() and depname()
_huber e one, group(sid) eform(exp(b)) depname(x1)
matrix V = e(V)
assert mreldif(V, r_CL0) < 1e-10
display "`e(depvar)'"
* frequency weights: an observation of weight f counts f times
quietly regress y x1 x2 x3 [fw=w]
_predict double ef, resid
quietly _huber ef one [fw=w]
matrix Vw = e(V)
expand w
quietly regress y x1 x2 x3
_predict double ee, resid
quietly _huber ee one
matrix Ve = e(V)
assert mreldif(Vw, Ve) < 1e-10
* the errors: a coefficient that is no longer a variable, too few or too
* many variables, results of another kind
quietly regress y x1 x2 x3
rename x3 x3b
capture noisily _huber e one
display _rc
rename x3b x3
capture noisily _huber e
display _rc
capture noisily _huber e one one
display _rc
quietly _qreg y x1
capture noisily _huber e one
display _rc
