* labels of extended missing values: what fdasave writes, fdause reads back
set obs 4
gen x = _n
replace x = .a in 3
replace x = .b in 4
label define xl 1 "one" 2 "two" .a "miss a" .b "miss b"
label values x xl
gen y = _n
label define yl .a "only missing"
label values y yl
fdasave ext, vallabfile(both)
fdause ext, clear
list
label list
