* every() takes a positive count of records; zero and negative counts are refused
capture noisily postfile h0 x using e0, every(0)
di _rc
capture noisily postfile h1 x using e1, every(-1)
di _rc
capture noisily postfile h2 x using e2, every(-7)
di _rc
capture noisily postfile h3 x using e3, e(-2147483647)
di _rc
postutil dir
* no file is left behind by a refused postfile
capture confirm file e1.dta
di _rc
capture confirm file e3.dta
di _rc
* a positive count opens the handle
postfile h4 x using e4, every(1)
post h4 (3)
postclose h4
use e4, clear
di _N " " x[1]
