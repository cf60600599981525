* serset create: omit rules, sort(), operated variables, limits
input y x str2 s
1 1 "a"
2 . "b"
. . "c"
. . "d"
. . "e"
6 6 "f"
7 -1 "g"
end
* observations 3 to 5 all missing: only the first of them is kept
serset create y x if x>0, omitdupmiss
di r(N) " " r(k) " " r(id)
serset create y x, omitanymiss
di r(N)
serset create y x, omitallmiss
di r(N)
serset create y x in 2/5, omitnothing
di r(N)
serset create y x in 3/5
di r(N)
* string variables never make an observation missing
serset create s, omitallmiss
di r(N)
serset create s
di r(N) " " strserset(1,1)
serset create s, omitanymiss
di r(N)
* the order of sort(): by x, ties in dataset order, missing last
serset create s y, sort(x) omitnothing
forvalues i = 1/7 {
    di strserset(1,`i') " " serset(2,`i')
}
local mn : serset min y
local mx : serset max y
di "`mn' `mx'"
* minimum and maximum in the storage type
gen byte b = 100
replace b = . in 1
gen long l = 123456789 in 1/2
serset create b l
local a : serset min b
local c : serset max l
di "`a' `c'"
* operated variables take their canonical names
gen t = _n
char _dta[_TStvar] t
sort t
serset create L1.y D.y L2D.x y, omitnothing
local v : serset varnames
di "`v'"
di serset(1,2) " " serset(2,2) " " serset(1,7) " " serset(2,7)
* two omit rules
capture noisily serset create y x, omitanymiss omitnothing
di _rc
capture noisily serset create y x, sort(y x s t b l y x s t b)
di _rc
capture noisily serset create
di _rc
* at most 100 variables, records of at most 1600 bytes
preserve
forvalues i = 1/101 {
    quietly gen byte v`i' = `i'
}
capture noisily serset create v*
di _rc
forvalues i = 1/21 {
    quietly gen str80 s`i' = "x"
}
capture noisily serset create s1-s21
di _rc
serset create s1-s20
di r(k)
restore
* the current serset after a refused creation is the one before
serset 1
capture serset create y, omitdupm omitallm
di _rc " " r(id)
local id : serset id
di "`id'"
* at most 2000 sersets; an id that was dropped is used again, with a new file
serset clear
forvalues i = 1/2000 {
    quietly serset create y
}
di r(id)
capture noisily serset create y x
di _rc
local id : serset id
di "`id'"
serset drop 3 7/9
serset create y
di r(id)
serset drop 0/2 4/6 10/1999
serset dump
serset clear
serset dump
