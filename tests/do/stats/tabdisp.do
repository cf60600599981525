* tabdisp: order and texts of dimension values (numbers, the empty marker,
* dotz, strings, labels), cells (first observation, missing values),
* widths and formats, one-, two- and three-way tables with panels,
* by-groups, totals, concise, left, center and the too-wide fallback.
set more off
drop _all
set obs 5
gen r = 3
replace r = 1 in 2
replace r = 2 in 3
replace r = . in 4
replace r = .a in 5
gen m = _n * 1.5
label variable m "The mean"
* rows 3, 1, 2, ., .a show as 1, 2, 3, .a, . (the last "Total" under totals)
tabdisp r, cellvar(m)
tabdisp r, cellvar(m) totals
* with dotz the order is 1, 2, 3, ., .a and ".z" is the empty marker
tabdisp r, cellvar(m) dotz
replace r = .z in 5
tabdisp r, cellvar(m) dotz totals
* strings b, a, "" show as a, b, "." (or "Total")
gen str3 s = "b"
replace s = "a" in 2
replace s = "" in 3
tabdisp s, cellvar(m r)
tabdisp s, cellvar(m) totals left
* errors
capture noisily tabdisp s
display _rc
capture noisily tabdisp s, cellvar(m) cellwidth(3)
display _rc
capture noisily tabdisp s, cellvar(m) stubwidth(41)
display _rc
capture noisily tabdisp s, cellvar(m) format(%junk)
display _rc
capture noisily tabdisp s, cellvar(m) format(%9.2fxxxxxxxxxxxx)
display _rc
capture noisily tabdisp s m r m, cellvar(m)
display _rc
capture noisily tabdisp s if m > 100, cellvar(m)
display _rc
capture noisily tabdisp s, cellvar(m r m r m r)
display _rc
* two observations with the same row: the first one's values; a missing
* cell is blank, "." under missing (".b" shows as it is)
drop _all
set obs 4
gen r = cond(_n <= 2, 1, _n)
gen v = _n * 10
replace v = .b in 3
replace v = . in 4
tabdisp r, cellvar(v)
tabdisp r, cellvar(v) missing
* formats: format() at the cell width; in a one-way table a wider format
* widens the cells
replace v = 1234.5678 in 3
tabdisp r, cellvar(v) format(%9.2f)
tabdisp r, cellvar(v) format(%15.2f)
* a value label longer than the cell is cut at the cell width
label define rl 1 "one" 3 "a label much longer than the cell"
label values r rl
gen c = mod(_n, 2)
tabdisp c r, cellvar(v)
* 3001 distinct values: too many
drop _all
set obs 3001
gen x = _n
capture noisily tabdisp x, cellvar(x)
display _rc
* a one-way table of five cell variables on one panel, separators of 2
drop _all
set obs 2
gen r = _n
gen a = 1.5 * _n
gen b = 2 * _n
gen c = -_n
gen d = 100 * _n
gen e = _n / 3
tabdisp r, cellvar(a b c d e)
* center keeps decimal points aligned
replace a = 123.25 in 2
tabdisp r, cellvar(a c) center
* a two-way table of 20 columns at line size 79: several panels
drop _all
set obs 40
gen c = mod(_n - 1, 20)
gen r = int((_n - 1) / 20)
gen x = _n
tabdisp r c, cellvar(x)
* two cell variables: a continuation line per row, a stub-only line between
* rows; concise drops rows whose cells are all empty
drop _all
set obs 6
gen r = _n
gen c = mod(_n, 2)
gen x = _n * 100
gen y = -_n
replace x = . in 5
replace y = . in 5
tabdisp r c, cellvar(x y)
tabdisp r c, cellvar(x) concise
tabdisp r c, cellvar(x) concise totals stubwidth(12) csepwidth(3)
* a three-way table; by() with 3 and 2 values: six groups in order
gen s = _n > 3
tabdisp r c s, cellvar(x)
gen b1 = mod(_n, 3)
gen b2 = _n > 4
label variable b1 "First by variable"
tabdisp c, cellvar(x) by(b1 b2)
* a table too wide for one supercolumn: the supercolumn moves to by()
drop _all
set obs 30
gen c = mod(_n - 1, 15)
gen r = 1
gen s = _n > 15
gen x = _n
tabdisp r c s, cellvar(x)
gen b1 = 1
gen b2 = 1
gen b3 = 1
gen b4 = 1
capture noisily tabdisp r c s, cellvar(x) by(b1 b2 b3 b4)
display _rc
* one column of width 4: supercolumn values framed within their 4 columns
drop _all
set obs 3
gen r = _n
gen c = 1
gen str6 s = cond(_n == 1, "a", cond(_n == 2, "bb", "longer"))
gen x = _n
tabdisp r c s, cellvar(x)
* a string value of 80 characters: cut to the stub of 40
gen str80 t = "Abbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
tabdisp t, cellvar(x)
* a long stub title is wrapped at the stub width
drop _all
set obs 2
gen r = _n
gen x = _n
label variable r "A long row title"
tabdisp r, cellvar(x) stubwidth(6)
* under by, a table per group
gen g = _n
sort g
by g: tabdisp r, cellvar(x)
