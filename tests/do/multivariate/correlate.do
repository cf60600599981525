* correlate: blocks of columns at the line width, wrap, covariances, means,
* constant variables, weights, by-groups, coefficients after a regression
* (reference numbers: correlate_ref.R) and bad requests.
insheet using attitude.csv, comma clear
gen w = 1 + mod(_n - 1, 3)
gen total = rating + complaints
gen diff = rating - complaints
gen twice = 2 * learning
* ten variables at line size 79: blocks of 7 and 3 columns
correlate rating-advance total diff twice
correlate rating complaints privileges, wrap
correlate rating complaints, covariance
return list
correlate rating advance [aw=w]
assert abs(r(rho) - 0.1756667069368516) < 1e-13
correlate rating advance [fw=w], means
gen one = 1
correlate rating one complaints
return list
capture noisily correlate rating in 1
display _rc
correlate rating
return list
sort w
by w: correlate rating complaints
regress rating complaints learning
correlate, _coef
assert abs(r(rho) - (-0.59673580626743628)) < 1e-12
correlate, _coef covariance
capture noisily correlate, _coef means
display _rc
capture noisily correlate, _coef format
capture noisily correlate rating, nosuch
