* a device: save refuses it; log, cmdlog and file write through it
set obs 1
gen x = 1
capture noisily save devnull.txt, replace
di _rc
log using devnull.txt, replace text
di "to the null device"
log close
cmdlog using devnull.txt, replace
cmdlog close
file open fh using devnull.txt, write replace
file write fh "gone" _n
file close fh
* a full device: the write error
capture noisily log using devfull.txt, replace text
di _rc
file open fh using devfull.txt, write replace
file write fh "no room" _n
capture noisily file close fh
di _rc
capture noisily postfile ph a using devfull.txt, replace
di _rc
* a write that fails on a device never erases it
label define yn 1 "yes" 0 "no"
capture noisily label save yn using devfull.txt, replace
di _rc
capture noisily log translate special_devices.do devfull.txt, replace
di _rc
