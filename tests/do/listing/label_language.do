* label languages: listing, new, switch, copy, rename, delete, limits
set obs 2
generate x = _n
label variable x "the x"
label define xl 1 one
label values x xl
label data "data in default"
label language
return list
label language fr, new
describe
label variable x "le x"
label language
label language default
describe
label language fr
describe
label language fr
capture noisily label language abcdefghijklmnopqrstuvwxy, new
display _rc
capture noisily label language de, new copy delete
display _rc
capture noisily label language de, copy
display _rc
label language de, new copy
describe x
label language en, rename
capture noisily label language nosuch
display _rc
label language en, delete
label language
capture noisily label language fr, delete
display _rc
forvalues i = 2/100 {
    quietly label language l`i', new
}
capture noisily label language l101, new
display _rc
drop _all
label language
capture noisily label language default, delete
display _rc
