* Loop bodies run pass after pass: lines of plain references, number
* layouts of `local ... =' results, foreach lists, trace, continue, errors.
local s 0
forvalues i = 1/5 {
    local s = `s' + `i'*1000000000000
}
display "`s'"
local t 9007199254740990
forvalues i = 1/4 {
    local t = `t' + 1
    display "`t'"
}
local u = -999999999999999 - 1
display "`u'"
local u = 1/3
display "`u'"
local u = 2^60
display "`u'"
local u = 1e-320
display "`u'"
local u = 1/0
display "`u'"
* a text holding a reference, then an empty one: the general expansion
local r `"`s'"'
local e
forvalues i = 1/2 {
    display "[`r'] [`e'] [`i']"
    local e `i'
}
* the list is the loop's own local
local x a b c
foreach x of local x {
    display "x=`x'"
}
display "after: [`x']"
* an empty element leaves the loop local undefined
foreach w in a "" c {
    display "w=[`w']"
}
* continue, and continue, break, in a planned line
local n 0
forvalues i = 1/6 {
    if `i' == 2 continue
    local n = `n' + `i'
    if `i' == 4 continue, break
}
display "n=`n'"
local k 0
while `k' < 3 {
    local k = `k' + 1
}
display "k=`k'"
foreach v of numlist 1/3 {
    local k = `k' + `v'
}
display "k=`k'"
* macro dir order after the loops
macro drop _all
local one 1
local two 2
forvalues i = 1/3 {
    local one = `one' + 1
}
macro dir
* trace shows the lines as written and as expanded
set trace on
forvalues i = 1/2 {
    local s = `s' + `i'
}
set trace off
* an error in the body stops the loop at its line, with its code
local s 5
capture noisily forvalues i = 1/3 {
    local s = `s' + `i'
    local s = `s' +
}
display "rc=" _rc " s=`s' i=[`i']"
