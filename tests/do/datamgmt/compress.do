* compress: narrowest exact types and the change report
set obs 3
generate float f1 = 1
replace f1 = 300 in 3
generate float f2 = _n
generate float f3 = 1.5
generate double d1 = 2147483620
generate double d2 = 2147483621
generate str20 s = "abcdefg"
replace s = "ab" in 2
generate byte b = 1
compress
compress
display f1[3] " " d1[1] " " s[1]
drop _all
capture noisily compress
