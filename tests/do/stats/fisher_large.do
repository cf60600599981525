* Fisher's exact test of two-way tables with thousands and tens of thousands
* per cell.  The exact p of each comes from enumerating every table with the
* margins (tests/stats/fisher_enum.py): 0.29744311 and 0.97010834.
drop _all
set obs 6
gen r = 1 + (_n > 3)
gen c = mod(_n - 1, 3) + 1
gen f = 0
local i = 1
foreach n in 2706 1873 2038 4 0 2 {
    quietly replace f = `n' in `i'
    local i = `i' + 1
}
* the observed table itself counts
tabulate r c [fw=f], exact
display %10.8f r(p_exact)
local i = 1
foreach n in 30001 30002 30003 8 9 10 {
    quietly replace f = `n' in `i'
    local i = `i' + 1
}
tabulate r c [fw=f], exact
display %10.8f r(p_exact)
* row totals whose node keys do not fit: the message and return code 1401
drop _all
set obs 9
gen r = ceil(_n / 3)
gen c = mod(_n - 1, 3) + 1
gen f = 23000 + 1000 * (mod(_n, 4) == 0)
capture noisily tabulate r c [fw=f], exact
display _rc
