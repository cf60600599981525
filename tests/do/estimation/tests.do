* Constraints and Wald tests: the constraint command, the row grammar (an
* equation between linear expressions, coefficient lists, [eq] forms), the
* listing, makeCns/dispCns, and _test checked against the closed form.
drop _all
set obs 3
gen x = _n
gen y = _n
gen z = _n
program define nm
    matrix colnames b = x y z _cons
    matrix rownames V = x y z _cons
    matrix colnames V = x y z _cons
end
matrix b = (1, 3, .5, 2)
matrix V = (4, 1, 0, 0 \ 1, 9, 0, 0 \ 0, 0, 1, .5 \ 0, 0, .5, 2)
nm
ereturn post b V, dof(10)
* x - y = 0: F = (1-3)^2 / (4 + 9 - 2)
_test x = y
assert reldif(r(F), 4/11) < 1e-14
assert reldif(r(p), Ftail(1, 10, 4/11)) < 1e-14
assert r(df) == 1 & r(df_r) == 10 & r(drop) == 0
display _result(3) " " _result(5) " " _result(6)
_test x == y
* a repeated hypothesis is dropped
_test y = x, accumulate
return list
* the joint test of two coefficients: W = b' inv(V) b over (z, _cons)
_test z _cons
assert reldif(r(F), (.5^2*2 - 2*.5*2*.5 + 2^2*1)/(1*2 - .5^2)/2) < 1e-14
* arithmetic of the linear forms
_test 2*x = 3
_test x/2 = y
_test (x + y)/2 - 3*z = -_cons + 1
_test -x = 0, notest
capture noisily _test x*y = 0
display _rc
capture noisily _test x/y = 0
display _rc
capture noisily _test x^2 = 0
display _rc
capture noisily _test [x
display _rc
capture noisily _test nosuch
display _rc
capture noisily _test x, bogus
display _rc
* minimum and matvlc
_test x y, minimum matvlc(C)
matrix list C
* accumulated tests and the empty form
_test x
_test y, accumulate
_test
* without e(df_r) the statistic is chi-squared
matrix b = (1, 3, .5, 2)
matrix V = (4, 1, 0, 0 \ 1, 9, 0, 0 \ 0, 0, 1, .5 \ 0, 0, .5, 2)
nm
ereturn post b V
_test x = y
assert reldif(r(chi2), 4/11) < 1e-14
assert reldif(r(p), chi2tail(1, 4/11)) < 1e-14
_test 0 = 1
return list
* equations
matrix b = (1, 2, 3, 4, 5)
matrix colnames b = y1:x y1:_cons y2:x y2:_cons sigma:_cons
matrix V = I(5)
matrix rownames V = y1:x y1:_cons y2:x y2:_cons sigma:_cons
matrix colnames V = y1:x y1:_cons y2:x y2:_cons sigma:_cons
ereturn post b V
_test [y1]x = [y2]x
_test [y1]
_test [y1], constant
_test [y1=y2]
_test [y1]: x _cons
_test [y1=y2]: x
_test x
_test [sigma]_cons = 5
capture noisily _test [y1=sigma]
display _rc
capture noisily _test [y1=sigma], common
display _rc
_test [y1=sigma], common constant
capture noisily _test [nosuch]
display _rc
* the constraint command
capture noisily constraint 2001 x = y
display _rc
constraint 2000 x = y
constraint define 1 [y1]x = 0
constraint 2 [y2]x - [y1]_cons = 1
constraint dir
constraint list 1-2
constraint get 2
return list
constraint get 5
return list
constraint 2 
constraint dir
capture noisily constraint define 3 "text"
display _rc
capture noisily constraint frobnicate
display _rc
constraint drop _all
constraint 1999 x = 1
constraint free
return list
* makeCns and dispCns after ereturn post
constraint 1 [y1]x = [y2]x
constraint 2 2*[y1]_cons - [y2]_cons = 0
matrix makeCns 1 2
matrix dispCns
matrix dispCns, r
return list
matrix CC = get(Cns)
matrix list CC
capture noisily matrix makeCns 7
display _rc
matrix C = (1, 0, 0, 0, 0, 3)
matrix makeCns C
matrix dispCns
capture noisily matrix dispCns, nonsense
display _rc
ereturn clear
capture noisily _test x
display _rc
capture noisily matrix dispCns
display _rc
constraint drop _all
