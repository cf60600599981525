* The widest record is 12 * maxvar bytes: every way of adding or widening a
* variable reaches it exactly and is refused one byte above it.
* fill: str80 variables s1, s2, ..., then a string f up to the used width.
program define fill
    args used
    drop _all
    quietly set obs 2
    local n = floor(`used' / 80)
    forvalues i = 1/`n' {
        quietly generate str80 s`i' = "a"
    }
    local w = `used' - 80 * `n'
    if `w' > 0 {
        quietly generate str`w' f = "x"
    }
end
program define width
    quietly describe
    display "width " r(width) " of " c(max_width_theory)
end

* generate: a str16 at 24,560 ends exactly at the limit; a str17 goes beyond.
fill 24560
display c(max_width_theory) " " c(maxvar)
generate str16 t = "c"
width
capture noisily generate byte u = 1
display _rc
fill 24560
capture noisily generate str17 t = "c"
width

* generate with a string of automatic width: the last bytes of the record.
fill 24572
generate str t = "abc"
width
describe t

* replace promotes a byte to int when the int fits beside it for the copy...
fill 24573
generate byte b = 1
replace b = 1000 in 1
width
* ...and when it does not, it says so once, with 903 alone.
fill 24574
generate byte b = 1
capture noisily replace b = 1000 in 1
display _rc
width
list b

* replace widens a string the same way.
fill 24480
generate str40 s = "x"
replace s = "12345678901234567890123456789012345678901234567890123456" in 2
width
fill 24481
generate str40 s = "x"
capture noisily replace s = "12345678901234567890123456789012345678901234567890123456" in 2
display _rc
width
display s[2]

* A dataset of the widest record is saved, used and appended.
fill 24560
generate str16 t = "c"
save widest, replace
use widest, clear
width
append using widest
width
display _N " " s307[4] " " t[4]
drop _all
quietly set obs 1
generate str1 s1 = "z"
append using widest
width
display _N " " s1[1] " " s1[2] " " t[3]

* _merge adds _merge in the last byte, and not one byte above it.
fill 24575
save short, replace
_merge using short
width
display _merge[1] " " _merge[2]
drop _all
quietly set obs 2
generate str80 s1 = "m"
capture noisily _merge using widest
display _rc
width

* compress narrows a string when the narrower copy fits beside it.
fill 24575
compress f
width
fill 24576
capture noisily compress f
display _rc
