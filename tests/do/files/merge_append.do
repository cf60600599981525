set obs 3
gen k = _n
replace k = 4 in 3
gen byte a = 10*_n
sort k
save master
drop _all
set obs 3
gen k = _n + 1
gen int code = 100*_n
gen str3 s = "u"
sort k
save using1
use master, clear
_merge k using using1
di _N
di k[1] " " k[2] " " k[3] " " k[4]
di _merge[1] " " _merge[2] " " _merge[3] " " _merge[4]
di code[1] " " code[2] " " code[3] " " code[4] " " s[1] "|" s[4]
use using1, clear
gen u = 1
save using2
use master, clear
capture noisily _merge k using using1, _merge(a)
di _rc
drop _all
set obs 2
gen k = 2 - _n
save unsorted
use master, clear
capture noisily _merge k using unsorted
di _rc
* update and replace
drop _all
set obs 2
gen k = _n
gen v = .
replace v = 3 in 2
sort k
save m2
drop _all
set obs 2
gen k = _n
gen v = 5
sort k
save u2
use m2, clear
_merge k using u2, update
di v[1] " " v[2] " " _merge[1] " " _merge[2]
use m2, clear
_merge k using u2, update replace
di v[1] " " v[2] " " _merge[1] " " _merge[2]
* by position
use master, clear
_merge using u2
di _N " " _merge[1] " " _merge[2] " " _merge[3]
* append promotes a byte to int
use master, clear
append using using1
di _N " " k[4] " " a[4] " " code[1] " " code[5] " " s[1] "|" s[6]
drop _all
set obs 1
gen byte x = 1
save ab
drop _all
set obs 1
gen int x = 1000
save ai
use ab, clear
append using ai
di _N " " x[1] " " x[2]
