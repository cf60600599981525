* by: sortedness, headers, quietly, rc0, nesting, groups by several variables
set obs 6
generate g = 1 + (_n > 2) + (_n > 4)
generate y = _n
replace g = 4 - g
capture noisily by g: count
bysort g: count
by g: count if y > 2
quietly by g: count
capture noisily by g: by g: count
capture noisily by g count
capture noisily by g: display 1
capture noisily by g: sort y
generate str1 s = "a"
replace s = "b" in 4/6
sort s g
by s g: count
by s (g): count
capture noisily by s (g) (y): count
bysort g: generate n = _n
display n[1] n[2] n[3] n[4] n[5] n[6]
capture noisily by g, rc0: assert y == 1
display _rc
by g: assert g > 0
by g, rc0: count if nosuch > 1
capture noisily by g: count if nosuch > 1
