* _GEEUC against hand sums on three panels (r = 1 2 3 | 4 | -1 2, weights
* 2, 1, .5, slots 1 2 3 | 2 | 1 4) and _GEERC's structures.
set more off
drop _all
set obs 6
generate id = cond(_n <= 3, 1, cond(_n == 4, 2, 3))
generate double r = 1 in 1
quietly replace r = 2 in 2
quietly replace r = 3 in 3
quietly replace r = 4 in 4
quietly replace r = -1 in 5
quietly replace r = 2 in 6
generate double w = cond(id == 1, 2, cond(id == 2, 1, .5))
generate t = 1 in 1
quietly replace t = 2 in 2
quietly replace t = 3 in 3
quietly replace t = 2 in 4
quietly replace t = 1 in 5
quietly replace t = 4 in 6
generate l = 0
* exchangeable: 2S/(n(n-1)) per panel; the one-observation panel adds 0
_GEEUC r w, a(alpha) ty(exchan) l(l) by(id) b(0) n(4)
assert reldif(alpha, 5/3) < 1e-15
_GEEUC r w, a(alpha) ty(exchan) l(l) by(id) b(0) n(4) fixsing
display alpha
* by lag (b = 2): lags at or past a panel's size add nothing
_GEEUC r w, a(A) ty(statm) l(l) by(id) b(2) n(4)
matrix E = (70/3, -2, 1.5, 0)
assert mreldif(A, E) < 1e-15
_GEEUC r w, a(A) ty(arm) l(l) by(id) b(2) n(4) fixsing
matrix list A
* by time pair: the pair of slots 2 and 4 never occurs and stays 0
_GEEUC r w, a(U) ty(unstr) l(l) by(id) t(t) b(0) n(4)
matrix E = (3.5, 7, 10.5, -7 \ 7, 28, 21, 0 \ 10.5, 21, 31.5, 0 \ -7, 0, 0, 14)
assert mreldif(U, E) < 1e-15
* nothing to do for these
_GEEUC r w, a(none) ty(indep) l(l) by(id) b(0) n(4)
_GEEUC r w, a(none) ty(fixed) l(l) by(id) b(0) n(4)
capture matrix list none
display _rc
* failures
capture noisily _GEEUC r w, a(U) ty(nonst) l(l) by(id) b(0) n(4)
display _rc
matrix U0 = U
quietly replace t = 5 in 6
capture noisily _GEEUC r w, a(U) ty(unstr) l(l) by(id) t(t) b(0) n(4)
display _rc " " mreldif(U, U0)
capture noisily _GEEUC r, a(U) ty(unstr) l(l) by(id) t(t) b(0) n(4)
display _rc
capture noisily _GEEUC r w l, a(U) ty(unstr) l(l) by(id) t(t) b(0) n(4)
display _rc
capture noisily _GEEUC r w, a(U) ty(statm) l(l) by(id) n(4)
display _rc
capture noisily _GEEUC r w, ty(statm) l(l) by(id) b(1) n(4)
display _rc

* _GEERC
matrix R = J(4, 4, 9)
_GEERC, c(indep) a(x) r(R) n(4)
matrix I4 = I(4)
assert mreldif(R, I4) == 0
matrix A = (1, .5, .25, .125)
_GEERC, c(statm) a(A) r(R) n(4) b(1)
matrix I4 = I(4)
assert mreldif(R, I4) == 0
_GEERC, c(statm) a(A) r(R) n(4) b(3)
matrix list R
_GEERC, c(arm) a(A) r(R) n(4)
matrix E = (1, .5, .25, .125 \ .5, 1, .5, .25 \ .25, .5, 1, .5 \ .125, .25, .5, 1)
assert mreldif(R, E) == 0
matrix P = (1, 1.7, -3, .2 \ 0, 1, .4, .5 \ 0, 0, 1, .6 \ 0, 0, 0, 1)
_GEERC, c(nonst) a(P) r(R) n(4) b(2)
matrix list R
_GEERC, c(unstr) a(P) r(R) n(4)
matrix list R
capture scalar drop nosuch
_GEERC, c(exchan) a(nosuch) r(R) n(4)
matrix I4 = I(4)
assert mreldif(R, I4) == 0
scalar rho = .4
_GEERC, c(exchan) a(rho) r(R) n(3)
matrix list R
* R left alone for fixed and unknown structures
matrix R = J(4, 4, 9)
_GEERC, c(fixed) a(x) r(R) n(4)
_GEERC, c(other) a(x) r(R) n(4)
display R[1,2]
* too small an R or parameter matrix, absent matrices, missing options
capture noisily _GEERC, c(indep) a(x) r(R) n(5)
display _rc
capture noisily _GEERC, c(arm) a(A) r(R5) n(5)
display _rc
matrix R5 = J(5, 5, 0)
capture noisily _GEERC, c(arm) a(A) r(R5) n(5)
display _rc
capture noisily _GEERC, c(unstr) a(nosuch) r(R) n(4)
display _rc
capture noisily _GEERC, c(unstr) r(R) n(4)
display _rc
