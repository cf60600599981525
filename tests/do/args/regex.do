* regular-expression macro functions
local r : regexmatch "abc" "b(c)"
display "[`r']"
local r : regexsubexp 1
display "[`r']"
capture noisily local r : regexsubexp 2
display _rc
local r : regexreplace "aaa" "a" "b"
display "[`r']"
local r : regexreplace "aaa" "a" "b" 3
display "[`r']"
local r : regexreplace "aaa" "a" "b" 0
display "[`r']"
local r : regexreplace "xyz" "a" "b"
display "[`r']"
capture noisily local r : regexsubexp 0
display _rc
capture noisily local r : regexmatch "abc"
display _rc
capture noisily local r : regexmatch "abc" "(("
display _rc
local r : regexreplace "aaa" "" "b" 5
display "[`r']"
local r : regexreplace "aaa" "a*" "b" -1
display "[`r']"
local r : regexreplace "xaax" "a" "b" -1
display "[`r']"
local r : regexreplace "abab" "^a" "X" -1
display "[`r']"
