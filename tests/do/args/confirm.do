* confirm, tokenize and parse
set obs 2
generate x = 1
generate str10 s = "a"
confirm existence x
capture noisily confirm existence
display _rc
confirm number 1e5
capture noisily confirm integer number 1.5
display _rc
capture noisily confirm number 3 4
display _rc
confirm new variable y z
capture noisily confirm new variable y y
display _rc
capture noisily confirm new variable x
display _rc
confirm str10 variable s
capture noisily confirm str5 variable s
display _rc
confirm numeric variable x
capture noisily confirm string variable x
display _rc
capture noisily confirm names 1abc ok
display _rc
capture confirm new file confirm.do
display _rc
confirm new file brand_new_file.txt
capture confirm file brand_new_file.txt
display _rc
capture noisily confirm bogus thing
display _rc
local 4 old
tokenize a b c
display "[`1'] [`2'] [`3'] [`4']"
tokenize `"x "p q" y"'
display "[`2']"
tokenize "a,b", parse(",")
display "[`1'] [`2'] [`3']"
capture noisily tokenize a,b, parse(",")
display _rc
tokenize "a b, c", parse(",")
display "[`1'] [`2'] [`3']"
parse "u v", parse(" ")
display "[`1'] [`2']"
