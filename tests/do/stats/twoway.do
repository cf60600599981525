* Two-way tables: panels of columns, the value limit, options that need
* frequency weights, nofreq, a single row, a zero cell, and the statistics of
* Agresti's income by job-satisfaction table (gamma 0.2211, ASE 0.117; tau-b
* 0.1524, ASE 0.082; V 0.1439; chi2 5.9655, p 0.743; Fisher 0.7827, exactly
* 0.78268493896639 over all 90,208,550 tables by tests/stats/fisher_enum.py).
drop _all
set linesize 79
set obs 24
gen r = mod(_n, 2)
gen c = mod(_n, 12)
* 12 columns: panels of 5, 5 and 2, each with its Total column
tabulate r c
gen c21 = mod(_n, 21)
capture noisily tabulate r c21
display _rc
gen w = 1 + mod(_n, 3)
capture noisily tabulate r c [aw=w], chi2
display _rc
* nofreq alone prints nothing and leaves r() empty
tabulate r c, nofreq
return list
* one row: the table, no statistics
gen one = 1
tabulate one c in 1/4, chi2 lrchi2 V
return list
* a zero cell: lrchi2 and its contributions are "."
gen a = _n <= 12
gen b = _n <= 6
tabulate a b, lrchi2 cchi2 clrchi2 row column expected
return list
drop _all
set obs 16
gen income = ceil(_n / 4)
gen satis = mod(_n - 1, 4) + 1
gen f = 0
local i = 1
foreach n in 1 3 10 6 2 3 10 7 1 6 14 12 0 1 9 11 {
    quietly replace f = `n' in `i'
    local i = `i' + 1
}
tabulate income satis [fw=f], all exact
return list
