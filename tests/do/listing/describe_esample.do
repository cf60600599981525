* describe never shows or counts the hidden estimation-sample variable "(e)",
* wherever it lies: after variables made after the fit, and after
* `_estimates unhold` puts it back among them.  Three float variables: width
* 12, size 6 x (12 + 4) = 96; "(e)" would add a byte.
set obs 6
gen x = _n
gen y = _n*_n + mod(_n,3)
quietly regress y x
gen z = 2*_n
describe
return list
describe, numbers
describe, all
* held, a variable made, restored in the middle again
_estimates hold h
gen w = 1
_estimates unhold h
describe, short
display r(k) " " r(width)
describe, numbers
count if e(sample)
