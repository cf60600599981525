* sort: missing values after numbers, monotone data, stable ties, options
set obs 5
generate x = 3 in 1
replace x = . in 2
replace x = .b in 3
replace x = .a in 4
replace x = -1 in 5
sort x
display x[1] " " x[2] " " x[3] " " x[4] " " x[5]
generate i = _n
capture noisily sort x, index(i) stable
capture noisily sort x in 1/2, index(i)
capture noisily sort x, bogus
drop x
generate k = 6 - i
sort k
display i[1] i[2] i[3] i[4] i[5]
sort k
display i[1] i[2] i[3] i[4] i[5]
generate t = 1 + (i > 2)
generate order = i
sort t, stable
display order[1] order[2] order[3] order[4] order[5]
replace t = 3 - t
sort t, stable
display order[1] order[2] order[3] order[4] order[5]
generate str3 s = "b"
replace s = "B" in 2
replace s = "ab" in 3
replace s = "a" in 4
sort s, stable
display s[1] " " s[2] " " s[3] " " s[4] " " s[5]
sort i in 2/4
display i[1] i[2] i[3] i[4] i[5]
