* drop and keep: observations by range and condition, variables, errors
set obs 10
generate x = _n
replace x = . in 5
replace x = .a in 6
drop in 1/3
count
display x[1] " " x[7]
drop if x == .
count
display x[3]
generate y = 2 * x
capture noisily drop y in 1
capture noisily drop y if x > 2
capture noisily drop
keep if x > 7 | x == .a
count
keep x
capture noisily display y[1]
generate g = x > 8
sort g x
by g: drop if _n == 1
count
capture noisily by g: rename x z
rename x z
capture noisily rename z g
capture noisily rename z
rename z zz
display zz[1]
drop _all
count
