set obs 2
gen x = _n
save p1
replace x = 10 in 1
preserve
drop _all
di _N
restore
di _N " " x[1] " " "$S_FN"
capture noisily restore
di _rc
preserve
capture noisily preserve
di _rc
restore, preserve
replace x = 20 in 1
restore
di x[1]
preserve, changed
drop _all
restore
di _N
