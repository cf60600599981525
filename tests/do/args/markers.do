* mark, markout, markin, marksample
set obs 6
generate x = _n
generate y = _n*2
replace y = . in 4
generate w = 1
replace w = 0 in 2
replace w = 1.5 in 5
generate str3 s = "a"
replace s = "" in 3
mark m1 if x>2
markout m1 y
display m1[1] m1[2] m1[3] m1[4] m1[5] m1[6]
mark m2 [iw=w]
display m2[1] m2[2] m2[3]
mark m3 [iw=w], zeroweight
display m3[1] m3[2] m3[3]
capture noisily mark m4 [fw=w]
display _rc
mark m5
markout m5 s
display m5[1] m5[3]
mark m6
markout m6 s, strok
display m6[1] m6[2] m6[3]
capture noisily markout x y
display _rc
markin if x>2 & x<6
display "`in'"
markin if x>10
display "`in'"
markin in 2/4, name(r)
display "`r'"
local 0 "x y [aw=w] if x>1"
syntax varlist [if] [in] [aw]
marksample touse
display `touse'[1] `touse'[2] `touse'[3] `touse'[4] `touse'[5] `touse'[6]
