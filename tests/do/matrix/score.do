* matrix score: the linear combination of one equation's variables, the
* missing-value rules, replace, forcezero, equation() and the lookups.
set obs 4
generate x = _n
replace x = . in 3
generate long_name = 10
generate z = 2*_n
matrix b = (2,3)
matrix colnames b = x _cons
matrix score s1 = b
matrix score double s2 = b, missval(0)
matrix score s3 = b in 2/3, missval(-1)
list x s1 s2 s3
describe s1 s2
* a missing coefficient makes the whole variable missing
matrix c = (2,.)
matrix colnames c = x _cons
matrix score s4 = c
matrix score s1 = c if x == 2, replace
list x s1 s4
* replace keeps observations that fail the condition
matrix score s1 = b if x != 2, replace
list x s1
capture noisily matrix score float s1 = b, replace
display _rc
capture noisily matrix score nosuch = b, replace
display _rc
capture noisily matrix score x = b
display _rc
* lookups: exact from version 8 on, abbreviations before; forcezero
matrix d = (1,2)
matrix colnames d = long _cons
capture noisily matrix score s5 = d
display _rc
version 7: matrix score s5 = d
matrix d2 = (1,2,5)
matrix colnames d2 = nothere _cons z
capture noisily matrix score s6 = d2
display _rc
matrix score s6 = d2, forcezero
list s5 s6
* equations
matrix e = (1,2,3,4)
matrix colnames e = eq1:x eq1:_cons eq2:z eq2:_cons
matrix score s7 = e
matrix score s8 = e, equation(#2)
matrix score s9 = e, equation(eq2)
list x z s7 s8 s9
capture noisily matrix score s10 = e, equation(eq3)
display _rc
capture noisily matrix score s10 = e, equation(#3)
display _rc
* time-series operators on the coefficient names
generate t = _n
char _dta[_TStvar] t
sort t
matrix f = (1,1)
matrix colnames f = L.z D.z
matrix score s11 = f
list t z s11
* b must be a row vector
matrix g = (1\2)
capture noisily matrix score s12 = g
display _rc
capture noisily matrix score s12 = nosuch
display _rc
capture noisily matrix score s12 b
display _rc
capture noisily matrix score s12 = b, bogus
display _rc
describe, short
