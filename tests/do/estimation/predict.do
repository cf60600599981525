* _predict after posted results: the linear prediction x'b and its standard
* error sqrt(x'Vx), labels, the missing-value note, if/in, offsets,
* constant(), equations, and the statistics the results do not allow.
drop _all
set obs 6
gen x = _n
gen z = 10 - _n
replace x = . in 2/4
gen off = 100
capture noisily _predict p0
display _rc
program define nm
    matrix colnames b = x z _cons
    matrix rownames V = x z _cons
    matrix colnames V = x z _cons
end
matrix b = (1, .5, 2)
matrix V = (4, 1, 0 \ 1, 9, .5 \ 0, .5, 1)
nm
ereturn post b V, dof(10)
_predict p1
_predict double p2, stdp
_predict p3 if z > 4
_predict p4 in 5/6, xb
_predict double p5, stdp constant(z)
generate double c1 = x + .5*z + 2
generate double c2 = sqrt(4*x^2 + 9*z^2 + 1 + 2*x*z + z)
list x z p1 c1 p2 c2 p3 p4 p5
assert reldif(p2, c2) < 1e-14 if x < .
describe p1 p2
_predict p6, nolabel
describe p6
capture noisily _predict p7, hat
display _rc
capture noisily _predict p7, residuals
display _rc
capture noisily _predict p7 p8
display _rc
capture noisily _predict p1
display _rc
* an offset named by e(offset)
program define addoff, eclass
    ereturn local offset "off"
end
addoff
_predict q1
_predict q2, nooffset
list q1 q2 in 1
* several equations: equation() selects one, stddp compares two
matrix b = (1, 2, 3)
matrix colnames b = y1:x y1:_cons y2:_cons
matrix V = (1, 0, .5 \ 0, 2, 0 \ .5, 0, 3)
matrix rownames V = y1:x y1:_cons y2:_cons
matrix colnames V = y1:x y1:_cons y2:_cons
ereturn post b V
_predict e1 in 1, equation(y1)
_predict e2 in 1, equation(y2)
_predict e3 in 1, equation(#2) stdp
_predict e4 in 1, stddp equation(y1, y2)
_predict e5 in 1, stddp equation(y2, y2)
list e1 e2 e3 e4 e5 in 1
display sqrt(1 + 2 + 3 - 2*.5)
capture noisily _predict e6, equation(nosuch)
display _rc
capture noisily _predict e6, equation(y1, y2)
display _rc
