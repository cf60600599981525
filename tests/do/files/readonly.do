* a read-only file is neither replaced nor erased
set obs 1
gen x = 1
capture noisily save ro, replace
di _rc
capture noisily postfile ph a using ro, replace
di _rc
capture noisily log using ro.txt, replace text
di _rc
capture noisily cmdlog using ro.txt, replace
di _rc
capture noisily file open fh using ro.txt, write replace
di _rc
