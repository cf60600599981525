* number lists
numlist "1/5"
display "`r(numlist)'"
numlist "5/1"
display "`r(numlist)'"
capture noisily numlist "5/1", ascending
display _rc
numlist "50(-10)0"
display "`r(numlist)'"
numlist "1 3 to 9"
display "`r(numlist)'"
capture noisily numlist "3 to 9"
display _rc
numlist "0(.1)1"
display "`r(numlist)'"
local n : word count `r(numlist)'
display `n'
local last : word 11 of `r(numlist)'
display `last' == 1
capture noisily numlist "0(0)5"
display _rc
capture noisily numlist "1 2 3", max(2)
display _rc
capture noisily numlist "1 2 3", min(5)
display _rc
capture noisily numlist "1 ."
display _rc
numlist "1 .", missingokay
display "`r(numlist)'"
capture noisily numlist "1.5", integer
display _rc
capture noisily numlist "10", range(>=0 <10)
display _rc
capture noisily numlist "0", range(>0)
display _rc
numlist "3 1 2", sort
display "`r(numlist)'"
capture noisily numlist "1/3", range(=1)
display _rc
