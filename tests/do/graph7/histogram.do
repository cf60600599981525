* The histogram style: bins, fractions, frequencies and percents, the
* normal curve, log bins, by() panels; histogram.check reads the saved
* graphs back with the record walker and checks the bars' heights and the
* curve's area against counts worked independently.
set obs 7
gen x = 0
replace x = 2 in 2/3
replace x = 5 in 4
replace x = 10 in 5/7
* five bins over 0-10: counts 1 2 1 0 3 (10 in the last bin, 2 in the second)
graph7 x, freq saving(h5)
display r(xmin) " " r(xmax) " " r(ymin) " " r(ymax)
* one variable and no style: a histogram
graph7 x, saving(hdef)
display r(ymax)
* xlabel(0,20) widens the range before binning: counts 3 1 3 over 0-20
graph7 x, freq xlabel(0,20) saving(hwide)
display r(xmin) " " r(xmax)
cap noi graph7 x, normal(0,0)
display _rc
cap noi graph7 x, normal(1)
display _rc
cap noi graph7 x, bin(51)
display _rc
cap noi graph7 x, log saving(neverlog)
display _rc
cap confirm file neverlog.gph
display _rc
cap noi graph7 x x, histogram
display _rc
* a single observation: no curve
graph7 x in 4, normal saving(hone)
* log over 1, 5, 100 with two bins: split at 10, counts 2 and 1
drop _all
set obs 3
gen v = 10^(_n-1)
replace v = 5 in 2
graph7 v, log bin(2) freq saving(hlog)
* percent with the normal curve: its area is the bars'
drop _all
input x g
1 1
2 1
2 1
3 1
3 1
3 2
4 2
4 2
4 2
4 2
5 3
5 3
5 3
6 3
6 3
7 3
end
graph7 x, percent normal ylabel(0,40) saving(hnorm)
display r(ymin) " " r(ymax)
graph7 x, by(g) totals saving(hby)
* Rescale: group 3 without sample observations draws frame and axes only
replace x = . if g == 3
graph7 x, by(g) Rescale bin(4) saving(hresc)
* nothing in the sample: nothing drawn, nothing said
graph7 x if g == 3
* a constant too large for adding 1 to widen it: half its size either way,
* and every value in a bin
gen double big = 1e300
graph7 big, freq saving(hbig)
display r(xmin) " " r(xmax) " " r(ymax)
* a histogram's scale takes two numbers: none, one or three are incorrectly
* specified
foreach s in "xscale()" "yscale(1)" "xscale(1,2,3)" {
    cap noi graph7 x, `s'
    display _rc
}
