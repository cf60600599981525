* tabulate under by: tables per group; generate() is not allowed there.
drop _all
set obs 6
gen g = _n > 3
gen x = mod(_n, 2) + (_n == 6)
sort g
by g: tabulate x
capture noisily by g: tabulate x, generate(d)
display _rc
capture confirm variable d1
display _rc
