* _predict after results with equations: every coefficient column's name
* (other than _cons) must be a variable, in every equation, before the
* selected equation is mapped: a regressor of another equation that was
* renamed or dropped stops the prediction with r(111).
drop _all
set obs 8
gen x1 = _n
gen x2 = mod(_n, 3)
matrix b = (1, 2, 3, 4)
matrix colnames b = e1:x1 e1:_cons e2:x2 e2:_cons
matrix V = I(4)
matrix rownames V = e1:x1 e1:_cons e2:x2 e2:_cons
matrix colnames V = e1:x1 e1:_cons e2:x2 e2:_cons
ereturn post b V
_predict p, equation(e2)
assert p == 3*x2 + 4
drop p
rename x1 z1
capture noisily _predict p, equation(e2)
display _rc
capture noisily _predict double p, stdp equation(e2)
display _rc
capture noisily _predict double p, stddp equation(e2,e2)
display _rc
capture confirm variable p
assert _rc != 0
rename z1 x1
drop x2
capture noisily _predict p, equation(e1)
display _rc

* After Cox regression with time-varying covariates: the equation of the
* covariates (rh) and that of the time-varying ones (t).
drop _all
input t dd x1 x2
 1 1 3 1
 2 1 1 0
 3 0 4 1
 4 1 1 1
 5 1 5 0
 6 0 9 0
 7 1 2 1
 8 1 6 0
 9 1 5 1
10 0 3 0
end
quietly cox t x1, dead(dd) tvc(x2)
display "`: colfullnames e(b)'"
_predict double q, equation(t)
assert reldif(q, [t]_b[x2]*x2) < 1e-12
drop q
rename x1 z1
capture noisily _predict q, equation(t)
display _rc
rename z1 x1
rename x2 z2
capture noisily _predict q, equation(t)
display _rc
