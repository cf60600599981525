set obs 3
gen byte b = _n
gen int i = _n*1000
gen double d = _n/8
gen str5 s = "ab"
replace s = "xyz" in 2
replace d = .a in 2
replace b = .z in 3
label data "my data"
save t1
di "$S_FN"
use t1, clear
di _N " " b[1] " " b[3] " " d[1] " " d[2] " " s[2]
capture noisily save t1
di _rc
save t1, replace
gen x = 1
capture noisily use t1
di _rc
use s b using t1, clear
di _N " " c(k) " " b[1] " " s[2]
use in 2/3 using t1, clear
di _N " " b[1] " " b[2] " " s[1]
use if d < 0.3 using t1, clear
di _N " " b[1] " " b[2] " " d[1] " " d[2]
use using t1, clear
save, replace
drop _all
capture noisily save t2
di _rc
save t2, emptyok
capture noisily use nosuchfile, clear
di _rc
