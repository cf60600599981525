* Arithmetic that overflows into the range of the missing values gives ".",
* in a display, a scalar, and variables made by blocks and one by one.
display 8e307*1.2
display 8e307+8e307
display 8e307/0.5
display -(-8e307*2)
display -8e307*1.2
display 4e307*2
scalar s = 8e307*1.2
display s == .
set obs 3
generate double v = 1e307*(3*_n)
list v
count if v == .
count if v > .
replace v = v + v if _n == 2
list v
generate double w = v[_n-1]*2
list w
count if w == .
