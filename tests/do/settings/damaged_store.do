* stored values out of range are ignored at start-up, the good ones kept
di c(maxvar)
di c(matsize)
di c(adosize)
di c(reventries)
di c(timeout1)
di c(timeout2)
di c(more)
set obs 2
gen x = _n
list
