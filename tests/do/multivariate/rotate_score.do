* rotate and score on R's attitude data (the rotated loadings and scoring
* coefficients are checked to full precision against R in
* tests/stats/multivariate): varimax with two and three factors, promax,
* Horst normalisation, fewer factors, the refusal after principal
* components, and the scoring coefficients with their variables.
insheet using attitude.csv, comma clear
capture noisily rotate
display _rc
factor rating-advance, pc
capture noisily rotate
display _rc
factor rating-advance, pcf mineigen(0.8)
rotate, trace ltolerance(1e-10)
rotate, factors(2)
rotate, factors(1)
rotate, horst
rotate, promax(2)
capture noisily rotate, factors(0)
display _rc
capture noisily rotate, varimax promax
display _rc
* score after promax: the rotated loadings with the oblique correction
score s1 s2 s3
summarize s1 s2 s3
drop s1 s2 s3
score, norotate
capture noisily score, bartlett
display _rc
* excess names are dropped, too few leave scorings unused
factor rating-advance, pf factors(2)
score z1 z2 z3
describe z*
drop z*
score b1
score c1 c2 if rating > 60, bartlett
summarize c1 c2
capture noisily score, rotate
display _rc
factor rating-advance, pc
score p1
summarize p1
drop rating
capture noisily score
display _rc
