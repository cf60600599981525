* list: table layout, separators, footers, constants, errors
set obs 12
generate x = _n
generate y = _n * 1.5
generate str12 s = "abc" + string(_n)
label define yn 1 yes 2 no
label values x yn
list in 1/10
list x y in 1/3, clean
list x y in 1/7, divider header(3)
list x y in 1/6, mean sum N
list x y in 1/4, mean(y) labvar(x)
list x y in 1/4, nolabel noobs sepby(x)
generate c = 7
list c x in 1/3, constant
list c in 1/3, constant
capture noisily list c x, constant(x)
display _rc
capture noisily list, fast compress
display _rc
capture noisily list, sep(3) sepby(x)
display _rc
capture noisily list, clean display
display _rc
capture noisily list s, mean(s)
display _rc
capture noisily list x, mean(y)
display _rc
capture noisily list x, linesize(20)
display _rc
list s in 10, string(2)
flist x y in 1/2
generate g = cond(_n <= 2, 1, 2)
sort g
by g: list x y if _n <= 4
by g: list x if _n <= 4, absolute noheader
