* cd and pwd: the current directory shown and changed; file names, c(pwd)
* and the pwd macro function follow it.
pwd
cd sub
pwd
display c(pwd)
local here : pwd
display c(pwd) == "`here'"
set obs 2
generate x = _n
save x
confirm file "`here'/x.dta"
chdir ..
confirm file sub/x.dta
cd "data dir"
display c(pwd)
cd ..
* cd alone shows the directory, as pwd does.
cd
capture noisily cd nosuch
display _rc
capture noisily cd sub extra
display _rc
capture noisily cd ""
display _rc
capture noisily pwd now
display _rc
sort x
capture noisily by x: pwd
display _rc
capture noisily by x: cd sub
display _rc
pwd
