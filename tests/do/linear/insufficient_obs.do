* One usable observation is "insufficient observations", r(2001), for
* regress, its instrumental-variables form and matrix accum, as for the
* other estimators; an empty sample stays "no observations", r(2000).
set obs 5
generate y = _n
generate x1 = _n^2
generate x2 = mod(_n, 2)
generate z = _n^3
quietly regress y x1
capture noisily regress y x1 x2 in 1
display _rc
* the failed fit leaves no results behind
display e(N)
capture noisily regress y x1 (z x2) in 1
display _rc
capture noisily matrix accum A = x1 x2 in 1
display _rc
capture noisily regress y x1 x2 if y > 5
display _rc
capture noisily regress y x1 (z x2) if y > 5
display _rc
* under by, a group of one observation does not stop the others
generate g = _n > 1
sort g
capture quietly by g: regress y x1
display _rc " " e(N)
