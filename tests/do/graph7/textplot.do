* The text-mode scatter plot of plot while set plot is on.
set obs 50
gen x = _n
gen y = mod(_n*7, 23) - 5
label variable y "Yield"
* 23 lines, 75 columns, y's label down the left margin
plot y x
* a constant y: marks on row 9 of rows 0 to 19
gen c = 5
plot c x
* no usable observation: ranges -1 to 1, an empty grid
gen m = .
plot m x
* two y variables: A, B and * where both fall, no vertical title
gen y2 = 20 - x/2
plot y y2 x in 1/20
* rescale: blank y margins
plot y y2 x in 1/20, rescale
* grid lines: - every row, + at the crossings, | beyond the last mark cell
plot y x, hlines(1) vlines(10) columns(41) lines(13)
plot y x, hlines(5) vlines(16) columns(30) lines(13)
* the x title too long to centre: the name instead
label variable x "a label far too long to be centred in thirty"
plot y x, columns(30) lines(13)
* failures
cap noi plot x
di _rc
cap noi plot y y2 c m x
di _rc
cap noi plot y x, columns(29)
di _rc
cap noi plot y x, lines(84)
di _rc
cap noi plot y x, hlines(21)
di _rc
cap noi plot y y2 x, encode
di _rc
cap noi plot y x [fw=c]
di _rc
char _dta[_TStvar] x
sort x
cap noi plot L.y x
di _rc
* encode: counts of observations on one cell
drop _all
set obs 40
gen x = 1
gen y = 1
plot y x, encode columns(30) lines(13)
plot y x in 1/10, encode columns(30) lines(13)
plot y x in 1/11, encode columns(30) lines(13)
plot y x in 1/2, encode columns(30) lines(13)
* set plot off: plot draws a graph
version 7: set plot off
plot y x
return list
version 7: set plot on
