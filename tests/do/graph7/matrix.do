* The matrix style: cells, labels on alternating outer sides, diagonal
* names, connections; matrix.check reads the saved graphs back.
drop _all
set obs 3
gen a = _n/2 + .5
gen b = 5 + 5*_n
gen c = 100 * a
gen d = 1000 * a
graph7 a b c d, matrix half saving(mhalf)
graph7 a b, matrix saving(mdef)
graph7 a b, matrix label saving(mlab)
graph7 a b, matrix connect(L) saving(mconL)
cap noi graph7 a b, matrix connect(J)
display _rc
cap noi graph7 a, matrix
display _rc
cap noi graph7 a b, matrix by(a)
display _rc
forvalues i = 1/31 {
    gen v`i' = _n
}
cap noi graph7 v1-v31, matrix
display _rc
graph7 v1-v30 in 1/2, matrix
replace a = .
replace b = .
graph7 a b, matrix
