* c() values, the :set and :log macro functions, query's single values
display %21x c(maxdouble)
display %21x c(epsdouble) " " c(maxlong) " " c(minint) " " c(maxbyte)
display c(version) " " c(zanto_version) " " c(N) " " c(k) " " c(width)
version 7: display c(version)
set obs 3
generate double x = 1
generate str5 s = "a"
display c(N) " " c(k) " " c(width) " " c(changed)
display c(more) " " c(rmsg) " " c(dp) " " c(type) " " c(logtype)
set more 5
display c(more)
set more on
capture noisily display c(smalldlg)
display _rc
capture noisily display c(Linesize)
set polltime 7
set pollrate 3
display c(polltime) " " c(pollrate)
display "`c(Weekdays)'"
local x : set linesize
display "`x'"
local x : set type
display "`x'"
local x : set graphics
display "`x'"
set more 5
local x : set more
display "`x'"
set more on
capture noisily local x : set linesize extra
display _rc
capture noisily local x : set nosuch
display _rc
capture noisily local x : set
display _rc
capture noisily local x : log
display _rc
version 6: local x : set display pagesize
display "`x'"
version 6: local x : log
display "[`x']"
query mem
return list
query pagesize
display _result(1)
query sortseed
display r(sortseed)
capture noisily query me
display _rc
capture noisily query debug
display _rc
version 7: query graphics
query graphics
display _result(1)
