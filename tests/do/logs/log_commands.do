* log and cmdlog: opening, pausing, resuming, querying and closing
set linesize 255
log
log using session
log
return list
display "inside the log"
log off
log off
log on
log on
capture noisily log using other
display _rc
log close
confirm file session.qtx
capture noisily log close
display _rc
capture noisily log off
display _rc
log using plain.log
log
display 2+2
log close
capture noisily log using plain.log
display _rc
log
log using plain.log, append
log close
log using notes.txt, qtx replace
log close
capture noisily log frobnicate
display _rc
capture noisily log off now
display _rc
cmdlog
cmdlog using commands
cmdlog
return list
cmdlog off
cmdlog off
cmdlog on
cmdlog close
capture noisily cmdlog close
display _rc
