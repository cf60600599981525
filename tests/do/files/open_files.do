* a file the system holds open is never replaced by another command
set obs 2
gen x = _n
* the batch log
capture noisily log using open_files.log, replace text
di _rc
capture noisily file open fh using open_files.log, write replace
di _rc
* a log
log using mylog.txt, text
capture noisily cmdlog using mylog.txt, replace
di _rc
capture noisily save mylog.txt, replace
di _rc
capture noisily postfile ph a using mylog.txt, replace
di _rc
log close
* a file handle
file open fh using handle.txt, write
file write fh "kept" _n
capture noisily log using handle.txt, replace text
di _rc
capture noisily file open fh2 using handle.txt, write replace
di _rc
file close fh
file open fh2 using handle.txt, read
file read fh2 line
di "`line'"
file close fh2
* a postfile
postfile ph a using posted, replace
post ph (1)
capture noisily save posted, replace
di _rc
capture noisily file open fh using posted.dta, write replace
di _rc
capture noisily cmdlog using posted.dta, replace
di _rc
postclose ph
use posted, clear
di _N " " a[1]
* once closed, the files may be replaced
log using mylog.txt, replace text
log close
file open fh using handle.txt, write replace
file close fh
