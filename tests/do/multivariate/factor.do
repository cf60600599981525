* factor: the extraction methods and their tables on R's attitude data
* (eigenvalues and loadings are checked to full precision against R in
* tests/stats/multivariate), zero-variance drops, option checks, the replay
* and maximum likelihood with its bound, repeated starts and tests.
insheet using attitude.csv, comma clear
factor rating-advance
factor rating-advance, pcf
* seven components: loadings in two blocks
factor rating-advance, pc
factor
return list
factor rating-advance, ipf citerate(0)
factor rating-advance, ipf factors(2) citerate(3000) notableout
return list
factor rating-advance, pf factors(2) mineigen(0)
gen zero = 0
factor rating zero complaints learning, pcf means
gen one = 1
capture noisily factor zero one, pcf
display _rc
capture noisily factor rating, pcf
display _rc
capture noisily factor rating-advance, factors(0)
display _rc
capture noisily factor rating-advance, ipf citerate(-2)
display _rc
capture noisily factor rating-advance, pf ml
display _rc
capture noisily factor rating-advance, pcf covariance
display _rc
sort one
capture noisily by one: factor
display _rc
* maximum likelihood
factor rating-advance, ml factors(2) tolerance(1e-10)
factor
factor rating-advance, ml factors(4) nolog
factor rating-advance, ml factors(2) protect(2) nolog
factor rating complaints privileges, ml nolog
gen twice = 2 * rating
capture noisily factor rating complaints twice learning, ml
display _rc
capture noisily factor rating complaints, ml
display _rc
factor rating complaints twice learning, pf
* a Heywood case (one factor, loading of x above 1): the communalities never
* settle, so iterated principal factors without citerate() stop at their cap
drop _all
set obs 500
set seed 12345
gen e1 = invnorm(uniform())
gen e2 = invnorm(uniform())
gen e3 = invnorm(uniform())
gen x = e1
gen y = .8*e1 + .6*e2
gen z = .8*e1 - .2333*e2 + .5528*e3
factor x y z, ipf factors(1)
