* Conditions that compare a variable with a constant or with another
* variable, one read at _n-1 or _n+1, in count, tabulate and summarize: the
* counts and sums of the observations that pass, against numpy
* (if_compare_ref.py beside this file).  Enough observations that the
* commands count in pieces on worker threads where there are several.
* Missing values order . < .a < .b above every number.
set more off
set obs 40000
generate double x = mod(37*_n, 101)/100
replace x = . if mod(_n, 23) == 0
replace x = .b if mod(_n, 31) == 0
generate byte g = mod(7*_n, 5)
* numpy: 18327
count if x < 0.5
assert r(N) == 18327
* numpy: 18694
count if 0.5 >= x
assert r(N) == 18694
* numpy: 2973 (. and .b)
count if x >= .
assert r(N) == 2973
* numpy: 1290 (.b only)
count if x > .a
assert r(N) == 1290
* numpy: 15434 (x[0] is .)
count if x < x[_n-1]
assert r(N) == 15434
* numpy: 11537
count if x[_n+1] <= x in 101/30000
assert r(N) == 11537
* numpy: 3660 3672 3671 3664 3660
tabulate g if x < 0.5
* numpy: N 18327  sum 4489.57  mean .2449702625  Var .02081821231
summarize x if x < 0.5
assert r(N) == 18327 & r(min) == 0 & r(max) == .49
assert reldif(r(sum), 4489.57) < 1e-13 & reldif(r(mean), .24497026245430237) < 1e-13
assert reldif(r(Var), .020818212309998772) < 1e-13
summarize x if 0.5 > x, meanonly
assert r(N) == 18327 & reldif(r(mean), .24497026245430237) < 1e-13
* Records out of their made order: sorted by g, the lag within each group
* and over the whole data.
sort g, stable
* numpy: 6263 6269 6268 6259 6274
by g: count if x < x[_n-1]
* numpy: 31331
count if x < x[_n-1]
assert r(N) == 31331
* numpy: 18327, the same cells
count if x < 0.5
assert r(N) == 18327
tabulate g if x < 0.5
