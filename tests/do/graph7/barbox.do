* The bar and box styles: y scale rules, negative and stacked bars, means,
* group labels alternating in two rows, the legend, box cells and widths;
* barbox.check reads the saved graphs back with the record walker.
drop _all
input a b c g
1 2 3 1
2 3 4 1
3 5 . 2
end
graph7 a b c, bar saving(bpos)
display r(ymin) " " r(ymax)
graph7 a b c, bar yscale(5,.)
display r(ymin) " " r(ymax)
* a group summing to 3, one summing to -2: the second bar hangs below 0
gen s = cond(g == 1, 1.5, -2)
graph7 s, bar by(g) saving(bneg)
display r(ymin) " " r(ymax)
* stacked: 3 and -2 in one group span 0 to 3 and 0 to -2
gen p = 3 in 1
gen n = -2 in 1
graph7 p n in 1, bar stack saving(bstack)
display r(ymin) " " r(ymax)
* means: group 2 has no nonmissing c and gets height 0
graph7 c, bar means by(g)
display r(ymin) " " r(ymax)
* y from -10 to 10: the row of 0 lies midway in the data box
graph7 a, bar yscale(-10,10)
tokenize "`r(dbox)'", parse(",")
display r(by) - (`1' + `5') / 2
cap noi graph7 a b, bar shading(5)
display _rc
cap noi graph7 a b c a b c a, bar
display _rc
cap noi graph7 a, bar gap(11)
display _rc
cap noi graph7 a, bar yscale(1)
display _rc
* the bar and box styles take an empty scale as well
cap noi graph7 a, bar yscale()
display _rc
cap noi graph7 a, bar stack
display _rc
* eight groups switch alt on
drop _all
set obs 8
gen g = _n + 10
gen y = _n
graph7 y, bar by(g) saving(balt)
graph7 y, bar by(g) b2title("groups") saving(baltb2)
* 26 groups of six variables are 156 cells: too many; 25 are 150
drop _all
set obs 26
gen g = _n
gen y = 1
cap noi graph7 y y y y y y, bar by(g)
display _rc
cap noi graph7 y y y y y y if g <= 25, bar by(g) totals
display _rc
graph7 y y y y y y if g <= 25, bar by(g)
* box: a cell of one observation, an empty cell, widths by count
drop _all
input y z g
5 . 1
1 1 2
2 2 2
3 3 2
end
graph7 y in 1, box t2("none") saving(bxone)
graph7 y z, box by(g) t2("none") saving(bxempty)
display r(ymin) " " r(ymax)
* all cells empty
replace y = .
replace z = .
graph7 y z, box
* vwidth: 16 observations in group 1, one in each of four others
drop _all
set obs 20
gen g = cond(_n <= 16, 1, _n - 15)
gen y = mod(_n, 5)
graph7 y, box by(g) vwidth t2("none") saving(bxv)
graph7 y, box by(g) t2("none") saving(bxplain)
cap noi graph7 y, box psize(900)
display _rc
* the single value -1, which doubling and adding 1 leave without width:
* widened by 1 either way, so the map has a finite slope
replace y = -1
graph7 y, box
display r(ymin) " " r(ymax) " " r(ay)
