* logit and probit: the fits against glm on MASS's birthwt (logit_ref.R),
* the probit standard errors against the observed information, robust and
* cluster variance against the sandwich, scores, frequency weights, the
* determined note, perfect prediction, the outcome table and replays.
set more off
quietly run logit_ref.do
insheet using birthwt.csv, comma clear double
logit low age lwt smoke ptl ht ui
quietly logit low age lwt smoke ptl ht ui, tolerance(1e-10)
matrix b = e(b)
matrix V = e(V)
assert mreldif(b, r_lb) < 1e-6
forvalues j = 1/7 {
    assert reldif(sqrt(V[`j',`j']), r_lse[1,`j']) < 1e-6
}
assert reldif(e(ll), r_lll) < 1e-10 & reldif(e(ll_0), r_lll0) < 1e-10
assert reldif(e(chi2), 2*(r_lll - r_lll0)) < 1e-6 & reldif(e(r2_p), 1 - r_lll/r_lll0) < 1e-6
display e(N) " " e(df_m) " `e(chi2type)' `e(cmd)' `e(depvar)' `e(predict)' `e(crittype)'"
display _result(1) " " _result(3) " " %9.4f _result(7)
* odds ratios on replay; the posted b stays on the log-odds scale
logit, or
matrix b = e(b)
assert mreldif(b, r_lb) < 1e-6
probit low age lwt smoke ptl ht ui, nolog tolerance(1e-10)
matrix b = e(b)
matrix V = e(V)
assert mreldif(b, r_pb) < 1e-6
forvalues j = 1/7 {
    assert reldif(sqrt(V[`j',`j']), r_pse[1,`j']) < 1e-6
}
assert reldif(e(ll), r_pll) < 1e-10 & reldif(e(ll_0), r_pll0) < 1e-10
* robust and cluster variance, scores
foreach m in logit probit {
    local t = substr("`m'", 1, 1)
    quietly `m' low age lwt smoke ptl ht ui, robust score(sc) tolerance(1e-10)
    matrix V = e(V)
    forvalues j = 1/7 {
        assert reldif(sqrt(V[`j',`j']), r_`t'rse[1,`j']) < 1e-6
    }
    forvalues i = 1/5 {
        assert reldif(sc[`i'], r_`t'score[1,`i']) < 1e-6
    }
    assert "`e(scorevars)'" == "sc" & "`e(vcetype)'" == "Robust" & "`e(chi2type)'" == "Wald"
    drop sc
    quietly `m' low age lwt smoke ptl ht ui, cluster(age) tolerance(1e-10)
    matrix V = e(V)
    forvalues j = 1/7 {
        assert reldif(sqrt(V[`j',`j']), r_`t'cse[1,`j']) < 1e-6
    }
}
logit low age lwt smoke ptl ht ui, cluster(age) nolog
* frequency weights: the fit of the expanded data
gen w = ftv + 1
logit low age lwt smoke ptl ht ui [fw=w], nolog tolerance(1e-10)
matrix b = e(b)
assert mreldif(b, r_wb) < 1e-6 & reldif(e(ll), r_wll) < 1e-10
* pweights: pseudolikelihood and a Wald test; norobust is refused
logit low age lwt smoke [pw=w], nolog
capture noisily logit low age lwt smoke [pw=w], norobust
assert _rc == 403
* replays: the other command, odds ratios of probit, by
probit low age smoke, nolog
capture noisily logit
assert _rc == 301
capture noisily probit, or
assert _rc == 198
probit, nocoef tabulate
capture noisily by race, sort: probit
assert _rc == 190
by race, sort: logit low lwt, nolog
* the outcome table: xb = 0 counts as Pr >= .5
drop _all
input y x
0 -1
1 -1
0 0
1 0
0 1
1 1
end
logit y x, nolog tabulate
* completely determined observations
drop _all
input y z
0 -3000
0 -3000
0 -3000
0 -3000
1 3000
0 -10
0 -10
1 -10
0 0
1 0
1 0
0 10
1 10
1 10
end
logit y z, nolog
* perfect prediction: complete separation, and the x == 3 subsample
drop _all
input y x
0 1
0 2
0 3
1 3
0 3
1 3
1 4
1 5
end
probit y x, nolog
replace x = 4 if y == 1 & x == 3
capture noisily probit y x
assert _rc == 2000
* bad options
capture noisily logit y x, iterate(20000)
assert _rc == 198
capture noisily logit y x [iw=x], robust
assert _rc == 101
