* Loop counters and sums whose texts gain or lose a digit or a sign between
* passes, and the forms of `local' after the name.
local s 0
forvalues i = 7/12 {
    local s = `s' + `i'
    display "`i' `s'"
}
local s 100
forvalues i = -3/3 {
    local s = `s' - 33
    display "`i' `s'"
}
local p 1
forvalues i = 1/14 {
    local p = `p' * 10
}
display "`p'"
local s 999999999999990
forvalues i = 1/4 {
    local s = `s' + `i'
}
display "`s'"
local x ==2
display "[`x']"
local x=3*3
display "[`x']"
local x :word 2 of a b c
display "[`x']"
local x
display "[`x']"
