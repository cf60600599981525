* _b[] and _se[] after anova and manova: each variable of a term is one of
* the names saved with the results (and "_cons" with a constant), found
* exactly, else as the only name it abbreviates.  A name that abbreviates
* several is ambiguous, one that is none of them is not a regressor; both
* r(111).
set more off
insheet using "predict_names.csv", comma clear double
rename g ab
rename h ac
rename x xcov
quietly anova y1 ab ac xcov, continuous(xcov)
scalar b2 = _b[ab[2]]
scalar s2 = _se[ab[2]]
assert _b[ac[1]] != 0 & _b[xcov] != 0
assert _b[xc] == _b[xcov] & _se[xc] == _se[xcov] & _b[_co] == _b[_cons]

* The saved names hold after a rename; the new name is not a regressor.
rename ab zz
assert _b[ab[2]] == b2 & _se[ab[2]] == s2
capture noisily display _b[zz[2]]
display _rc
capture noisily display _se[zz[2]]
display _rc
capture noisily display _b[a[2]]
display _rc
capture noisily display _se[a[2]]
display _rc
capture noisily display _b[ac[1]*zz[2]]
display _rc
* Names that are regressors, in a term the model does not have or with a
* level it never saw: the reference is not found.
capture noisily display _b[ab[2]*ac[1]]
display _rc
capture noisily display _b[ab[7]]
display _rc
capture noisily display _b[ab*_cons]
display _rc

* Without a constant "_cons" is not a regressor.
quietly anova y1 zz ac, noconstant
capture noisily display _b[_cons]
display _rc

* After manova, with the equation in front.
rename zz ab
quietly manova y1 y2 = ab ac xcov, continuous(xcov)
scalar bm2 = [y2]_b[ab[1]]
rename ab zz
assert [y2]_b[ab[1]] == bm2 & [y2]_b[ac[1]] != 0
capture noisily display [y1]_b[zz[1]]
display _rc
capture noisily display [y2]_se[zz[1]]
display _rc
capture noisily display [y2]_b[a[1]]
display _rc
capture noisily display [y1]_b[nosuch]
display _rc
