set obs 10
generate x = _n
generate y = x^2 in 3/5
count if y<.
display r(N)
generate int z = 3
replace z = 2.5 in 1
replace z = z
generate byte b = 1
replace b = 1000 in 2
expand 2.5 in 1
expand 0 in 2
count
