* The twoway style of the version-7 graph: scales, axes, titles and keys,
* by() panels; twoway.check reads the graphs back with the record walker.
set obs 12
gen x = _n
gen y = 1000 + x*x
gen y2 = 100 - x
gen y3 = 50 + 2*x
label variable y "Yield"
gen g = 1 + mod(_n, 3)
sort g x

graph7 y y2 x, rescale saving(r2)
graph7 y y2 y3 x, rescale saving(r3)
graph7 y x, saving(one)
graph7 y y2 x, saving(keys)
cap noi graph7 y x, key1("a" "b")
di _rc
cap noi graph7 y x, key1(p(12))
di _rc
cap noi graph7 y x, yscale(1)
di _rc
replace x = 0 in 1
cap noi graph7 y x, xlog
di _rc
graph7 y x, saving(afterlog)
replace x = 1 in 1
graph7 y x, xlabel saving(xlab)
graph7 y x, xlabel(1,2,3) saving(xlab3)
graph7 y x, xlabel(0(4)12) saving(xlabnl)
graph7 y x, ylog xscale(0,20) saving(logy)
display r(xmin) " " r(xmax)
graph7 y x, by(g) saving(by)
graph7 y x, by(g) Rescale saving(byR)
graph7 y x, by(g) total saving(bytot)
* a constant x: one value widened to a range
replace x = 1e20
graph7 y x
display r(xmin) " " r(xmax)
replace x = 5
graph7 y x
display r(xmin) " " r(xmax)
