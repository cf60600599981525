* replace never destroys what is not a regular file
set obs 2
gen x = _n
* a link is followed: the file it names is replaced, the link stays
save link, replace
use link, clear
di _N " " x[2]
save dangling, replace
* a FIFO: save and postfile need a regular file and refuse it
capture noisily save fifo, replace
di _rc
capture noisily postfile ph a using fifo, replace
di _rc
* a log through a link writes into the link's target
log using loglink.log, replace text
di "into the link's target"
log close
* the file command writes through a FIFO
file open fh using pipe.txt, write replace
file write fh "through the pipe" _n
file close fh
