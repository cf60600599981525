* The oneway style: strips, their ranges, tick marks and weighted dots,
* by() with totals; oneway.check reads the saved graphs back.
drop _all
input x w g a b
1 1 1 1 5
2 1 1 2 6
3 2 2 3 7
4 0 2 4 8
5 1 3 5 9
6 1 3 6 10
end
* one variable: one strip, rescaling off
graph7 x, oneway rescale saving(o1)
display r(xmin) " " r(xmax)
* a constant: the range 5 to 6, every tick at the left end
gen k = 5
graph7 k, oneway saving(oconst)
display r(xmin) " " r(xmax)
* weights 1 1 2 0 and no jitter: three dots per unit of relative weight
graph7 x [fw=w] in 1/4, oneway saving(ow)
graph7 a b, oneway by(g) totals saving(oby)
graph7 a b, oneway box by(g) Rescale
cap noi graph7 x, oneway jitter(21)
display _rc
cap noi graph7 x if x > 10, oneway
display _rc
* 31 groups of two variables are 62 strips
drop _all
set obs 31
gen g = _n
gen x = _n
cap noi graph7 x x, oneway by(g)
display _rc
