* The estimation results as one unit: ereturn local/scalar/matrix/list/clear,
* holds with and without copy, automatic restore, temporary holds, the hold
* table's limit and the e(sample) variable.
drop _all
set obs 4
gen x = _n
* results of an e-class program; the sample comes from a 0/1 byte variable
program define post1, eclass
    tempvar touse
    gen byte `touse' = _n > 1
    matrix b = (1, 2)
    matrix colnames b = x _cons
    matrix V = (1, 0 \ 0, 4)
    matrix rownames V = x _cons
    matrix colnames V = x _cons
    ereturn post b V, esample(`touse') obs(3) depname(y)
    ereturn scalar ll = -5.5
    ereturn local cmd "post1"
    matrix A = (1, 2 \ 3, 4)
    ereturn matrix A = A
    global S_E_cmd "post1"
end
post1
ereturn list
count if e(sample)
* only an e-class program may set e()
capture noisily ereturn scalar s = 3
display _rc
capture noisily ereturn local s "text"
display _rc
program define badmat, eclass
    matrix A = (1)
    ereturn matrix b = A
end
capture noisily badmat
display _rc
* a hold without copy leaves no results and a labelled byte variable
_estimates hold h1
ereturn list
describe h1
display "[$S_E_cmd]"
capture noisily _estimates hold h1
display _rc
_estimates hold h2, nullok
_estimates dir
return list
_estimates unhold h2
display e(N)
_estimates unhold h1
display e(N) " " e(ll) " $S_E_cmd"
count if e(sample)
ereturn list
* a hold with copy keeps the results and copies e(sample)
_estimates hold h3, copy varname(s3)
display e(N)
describe s3
count if s3
_estimates drop h3
capture noisily describe s3
capture noisily _estimates unhold h3
display _rc
capture noisily _estimates frobnicate
display _rc
* without results a hold needs nullok
ereturn clear
ereturn list
capture noisily _estimates hold h4
display _rc
* a sample variable that holds a 2 is not restored as e(sample)
post1
_estimates hold h5
replace h5 = 2 in 1
_estimates unhold h5
display e(N)
describe h5
count if e(sample)
drop h5
* the 21st hold
forvalues i = 1/20 {
    _estimates hold k`i', nullok
}
capture noisily _estimates hold k21, nullok
display _rc
_estimates hold k21, nullok estsystem
capture noisily _estimates hold k22, nullok estsystem
display _rc
_estimates clear
_estimates dir
* automatic restore: a program holds under a temporary name and fails
post1
program define fails
    tempname h
    _estimates hold `h', restore
    ereturn clear
    error 459
end
capture noisily fails
display _rc
display e(N) " " e(cmd)
count if e(sample)
_estimates dir
program define twice
    _estimates hold a1, restore
    _estimates hold a2, restore nullok
end
capture noisily twice
display _rc
_estimates dir
display e(N)
* unhold, not cancels the automatic restore
program define holdkeep
    _estimates hold kept, restore copy
    _estimates unhold kept, not
    ereturn clear
end
holdkeep
ereturn list
_estimates dir
_estimates unhold kept
display e(N)
_estimates hold plain
capture noisily _estimates unhold plain, not
display _rc
_estimates clear
* before version 8 one estimates command carries both families
post1
version 7
estimates hold old
estimates list
estimates unhold old
display e(N)
estimates clear
estimates list
version 8.2
capture noisily _estimates list
display _rc
