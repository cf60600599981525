* The pie and star styles: shares and slice angles, the legend, by()
* panels, star spokes and the selection; piestar.check reads them back.
drop _all
input a b c g
1 0 2 1
0 1 0 2
0 0 0 3
0 0 0 4
end
graph7 a b c, pie saving(pie)
graph7 a b c, pie by(g) totals saving(pieby)
cap noi graph7 a b c if g > 2, pie
display _rc
cap noi graph7 a, pie
display _rc
cap noi graph7 a b, pie shading(5)
display _rc
drop _all
set obs 6
gen x = _n
gen y = 7 - _n
gen averylongname = _n
graph7 x y in 1, star saving(star2)
graph7 x y, star select(3 .) saving(starsel)
cap noi graph7 x y, star select(5 3)
display _rc
cap noi graph7 x y, star label(averylongname)
display _rc
graph7 x y, star label(averyl)
cap noi graph7 x y if x > 10, star
display _rc
drop _all
set obs 82
gen x = _n
gen y = 1
graph7 x y in 1/81, star
cap noi graph7 x y, star
display _rc
