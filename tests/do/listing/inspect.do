* inspect: counts, histogram, distinct values, labels
set obs 3
generate x = 1
replace x = 2 in 3
inspect x
return list
label define xl 1 one
label values x xl
inspect x
return list
replace x = 1.5 in 1
inspect x
generate y = .
inspect y
return list
set obs 150
generate z = _n - 20
inspect z
return list
capture noisily inspect x, detail
display _rc
