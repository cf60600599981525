* The version-7 graph command: the entry, its options and results, and the
* graphs graph7_cmd.check reads back with the record walker.
set obs 10
gen x = _n
gen y = x*x
gen y2 = 100 - x
gen y3 = 50 + x
label variable y "Yield"

* two variables: a twoway graph, written as an as-is file
graph7 y x, saving(tw)
gphtype tw.gph
* the graph box in r(gbox) and S_G1, the data box in r(dbox) and S_G2
return list
display "$S_G1|$S_G2"
display _result(1) " " _result(2) " " _result(3) " " _result(4)
* again without replace: refused, the file kept
cap noi graph7 y x, saving(tw) xlabel(1,2,3)
di _rc
graph7 y x, saving(tw2.gph, replace)
* the other words of the command
gr7 y x
version 7: gr y x
display r(gbox)

* page size
graph7 y x, xsize(.5) ysize(20)
cap noi graph7 y x, xsize(.49)
di _rc
cap noi graph7 y x, ysize(20.01)
di _rc

* pens: pen(3) gives 3, 3, 4
graph7 y y2 y3 x, pen(3) saving(pen)
cap noi graph7 y y2 y3 x, pen(3a)
di _rc
cap noi graph7 y y2 y3 x, pen(3456)
di _rc

* titles: 69 characters kept, 70 refused
graph7 y x, t1(123456789012345678901234567890123456789012345678901234567890123456789)
cap noi graph7 y x, t1(1234567890123456789012345678901234567890123456789012345678901234567890)
di _rc

* unknown options; a style switch; one variable draws a histogram
cap noi graph7 y x, nonsense
di _rc
cap noi graph7 y x, oneway
di _rc
cap noi graph7 y
di _rc

* bbox(): six numbers fail without a message
cap noi graph7 y x, bbox(0 0 23063 32000 923 444)
di _rc
graph7 y x, bbox(0 0 23063 32000 923 444 0)
display "$S_G1"

* under by: saving() refused, every group drawn
gen g = 1 + (_n > 5)
sort g
cap noi by g: graph7 y x, saving(byg)
di _rc
by g: graph7 y x
