* Connections and symbols of the version-7 twoway graph; graph7_cmd.check
* and connections.check read the graphs back with the record walker.
set obs 5
gen x = _n
replace x = x - 3 in 4/5
gen y = _n
gen y2 = _n + 1
gen w = 1
replace w = 7 in 2
replace w = 1000 in 3

cap noi graph7 y x, connect(l[---------])
di _rc
cap noi graph7 y y2 x, connect(.||)
di _rc
cap noi graph7 y y2 x, connect(l|)
di _rc
cap noi graph7 y x, jitter(31)
di _rc
cap noi graph7 y x, bands(2)
di _rc

* x is 1 2 3 1 2: two lines
graph7 y x, connect(L) saving(conL)
* jitter 10 with weights 1 to 1000: weight 7 drawn 7 times
graph7 y x [fw=w], jitter(10) saving(jit)
* weights 1 and 100 without jitter: sizes W/200 and W/20
replace w = 100 in 2/5
graph7 y x [aw=w] in 1/2, saving(wsize)
* median bands over two observations draw nothing
graph7 y x in 1/2, connect(m) saving(bands)
* bars between two series
graph7 y y2 x, connect(II) saving(bars)
* a spline through the band medians, rugs, a quartile box
graph7 y x, connect(s) bands(3) saving(spline)
graph7 y x, twoway oneway rbox box saving(extras)
* text markers
graph7 y x, symbol([_n]) saving(marks)
