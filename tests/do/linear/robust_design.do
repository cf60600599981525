* _robust: the linearized variance of a weighted regression under a survey
* design equals R's vcov(svyglm()) (svy_ref.R) for apistrat (strata, fpc)
* and apiclus1 (clusters, fpc); V = (X'WX)^-1 is passed in variance().
set more off
quietly run svy_ref.do
insheet using apistrat.csv, comma clear double
quietly regress api00 ell meals [aw=pw]
_predict double e, resid
matrix accum XWX = ell meals [iw=pw]
matrix V = syminv(XWX)
_robust e [pw=pw], strata(stype) fpc(fpc) variance(V)
assert mreldif(V, r_glm_st) < 1e-9
return list
matrix list V
* the same through e(V) of posted results
matrix V = syminv(XWX)
matrix b = J(1, 3, 0)
matrix colnames b = ell meals _cons
program define postv, eclass
    ereturn post b V
end
postv
_robust e [pw=pw], strata(stype) fpc(fpc)
matrix V2 = e(V)
assert mreldif(V2, r_glm_st) < 1e-9
display "`e(vcetype)'"
* one-stage clusters with a finite population correction
insheet using apiclus1.csv, comma clear double
quietly regress api00 ell meals [aw=pw]
_predict double e, resid
matrix accum XWX = ell meals [iw=pw]
matrix V = syminv(XWX)
_robust e [pw=pw], cluster(dnum) fpc(fpc) variance(V)
assert mreldif(V, r_glm_cl) < 1e-9 & r(N_clust) == 15 & r(N) == 183
* psu() and cluster() together: cluster() is left unused
capture noisily _robust e [pw=pw], psu(dnum) cluster(dnum) variance(V)
display _rc
* the finite population correction: a rate of .1 and a total of 50 with 5
* PSUs per stratum both scale by .9; a total of 3 is below the PSU count
drop _all
set obs 20
gen s = 1 + (_n > 10)
gen p = 1 + mod(_n - 1, 5)
gen x = _n^1.5 / 7
gen e = sin(_n)
matrix V = (1)
matrix colnames V = x
matrix rownames V = x
quietly _robust e, strata(s) psu(p) variance(V)
scalar v0 = V[1,1]
gen double f = .1
matrix V = (1)
matrix colnames V = x
matrix rownames V = x
quietly _robust e, strata(s) psu(p) fpc(f) variance(V)
assert reldif(V[1,1], .9*v0) < 1e-12
replace f = 50
matrix V = (1)
matrix colnames V = x
matrix rownames V = x
quietly _robust e, strata(s) psu(p) fpc(f) variance(V)
assert reldif(V[1,1], .9*v0) < 1e-12
replace f = 3
capture noisily _robust e, strata(s) psu(p) fpc(f) variance(V)
display _rc
replace f = cond(s == 1, .1, 50)
capture noisily _robust e, strata(s) psu(p) fpc(f) variance(V)
display _rc
replace f = _n
capture noisily _robust e, strata(s) psu(p) fpc(f) variance(V)
display _rc
* a stratum with one PSU; minus(0) lets it contribute nothing
replace p = 1 if s == 2
capture noisily _robust e, strata(s) psu(p) variance(V)
display _rc
matrix V = (1)
matrix colnames V = x
matrix rownames V = x
quietly _robust e, strata(s) psu(p) variance(V) nofatal
assert V[1,1] == 0
matrix V = (1)
matrix colnames V = x
matrix rownames V = x
quietly _robust e, strata(s) psu(p) variance(V) minus(0)
assert V[1,1] > 0
* clusters without strata: M/(M-1) times the sum of squared cluster totals
sort p
gen double ex = e*x
by p: gen double ct = sum(ex)
by p: gen double c2 = cond(_n == _N, ct^2, 0)
gen double g = sum(c2)
matrix V = (1)
matrix colnames V = x
matrix rownames V = x
_robust e, cluster(p) variance(V)
assert reldif(V[1,1], 5/4*g[_N]) < 1e-12
return list
* a subpopulation and the simple-random-sampling variance
gen sub = mod(_n, 2)
matrix V = (1)
matrix colnames V = x
matrix rownames V = x
_robust e, cluster(p) subpop(sub) vsrs(VS) srssubpop variance(V)
return list
matrix list VS
* the errors
capture noisily _robust e, minus(-1) variance(V)
display _rc
capture noisily _robust e e, variance(V)
display _rc
matrix W = (1, 2 \ 3, 4)
capture noisily _robust e, variance(W)
display _rc
ereturn clear
capture noisily _robust e
display _rc
capture noisily _robust e if x > 1000, variance(V)
display _rc
return list
