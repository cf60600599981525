* value labels: define, add, modify, list, save and re-run, errors
set obs 3
generate x = _n
generate str5 s = "a"
label define yn 1 yes 2 "no way" .a "miss"
label list yn
return list
capture noisily label define yn 3 three
display _rc
capture noisily label define yn 1 again, add
display _rc
label define yn 1 again 5 "", modify
label list yn
capture noisily label define other 1.5 x
display _rc
label define other .a "extended ok"
label list other
capture noisily label values s yn
display _rc
label values x yn
capture noisily label values x yn, no
display _rc
label variable x "an eighty-five character label that goes on and on and on and on and on past the end"
capture noisily label variable x two words
display _rc
label dir
return list
label save yn using saved, replace
label drop yn
capture noisily label list yn
display _rc
do saved.do
label list yn
capture noisily label drop
display _rc
label drop _all
label dir
