* assert: contradictions, null assertions, rc0, by-groups, quietly
set obs 100
generate x = _n
assert x > 0
capture noisily assert x > 3
display _rc
capture noisily assert x > 1
assert x > 3, rc0
assert x > 1000 if x > 100
capture noisily assert x > 1000 if x > 100, null
display _rc
capture assert x > 3
display _rc
capture noisily assert x == 1 in 1/5
generate g = 1 + (_n > 25) + (_n > 50) + (_n > 75)
sort g
capture noisily by g: assert 1 == 2
capture noisily by g: assert x <= 50
