* fdasave: names fitted into 8 characters, the checks, the value-label files
set obs 3
gen longvariablename = _n
gen longvariablename2 = _n*2
gen x = 1
gen X = 2
capture noisily fdasave t1
di _rc
confirm new file t1.xpt
fdasave t1, rename
quietly fdadescribe t1
return list
fdause t1, clear
list
* value labels: a trailing digit is dropped, SAS format names are replaced
drop _all
set obs 2
gen a = _n
gen b = _n - 1
gen c = _n
gen double d = 14259 + _n
format d %td
label define mylabel1 1 "one" 2 "two"
label define best 0 "zero" 1 "one"
label define best1 1 "first"
label values a mylabel1
label values b best
label values c best1
label var a "the a"
capture noisily fdasave lab, vallabfile(both)
di _rc
fdasave lab, vallabfile(both) rename
quietly fdadescribe lab
return list
fdause lab, clear
describe
list
label list
* the checks before a save
drop _all
set obs 2
gen str5 s = "ab "
gen str5 t = " "
capture noisily fdasave t2
di _rc
gen double big = 1e80 in 2
gen double big2 = -1e300
drop s t
capture noisily fdasave t2
di _rc
gen double tiny = 1e-80
drop big big2
gen y = 1
capture noisily fdasave t2 if y == 0
di _rc
fdasave tiny y using t2 in 2
fdause t2, clear
di tiny[1] " " _N
* replace: without it an existing file is refused
capture noisily fdasave t2
di _rc
fdasave t2, replace
* a dataset name longer than 8 characters
fdasave averylongname
* an all-blank last observation of a string-only dataset
drop _all
set obs 2
gen str3 s = "a"
replace s = "" in 2
fdasave blank
fdause blank, clear
di _N
