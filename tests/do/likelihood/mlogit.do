* mlogit: the fit against nnet::multinom on birthwt (mlogit_ref.R), the
* variance against the analytic information and the robust sandwich, a
* constrained fit against a separate optimiser, the base outcome, two
* outcomes against logit, scores, relative-risk ratios and the errors.
set more off
quietly run mlogit_ref.do
insheet using birthwt.csv, comma clear double
mlogit race age lwt smoke
quietly mlogit race age lwt smoke, tolerance(1e-10)
matrix b = e(b)
matrix V = e(V)
assert mreldif(b, r_mb) < 1e-5
forvalues j = 1/8 {
    assert reldif(sqrt(V[`j',`j']), r_mse[1,`j']) < 1e-5
}
assert reldif(e(ll), r_mll) < 1e-8 & reldif(e(ll_0), r_mll0) < 1e-8
display e(N) " " e(df_m) " " e(k_cat) " " e(basecat) " " e(ibasecat) " `e(predict)'"
display `"`e(eqnames)'"'
matrix c = e(cat)
display c[1,1] " " c[1,2] " " c[1,3]
* relative-risk ratios on replay
mlogit, rrr
* robust variance; the scores of the non-base outcomes
mlogit race age lwt smoke, robust score(s*) nolog tolerance(1e-10)
matrix V = e(V)
forvalues j = 1/8 {
    assert reldif(sqrt(V[`j',`j']), r_mrse[1,`j']) < 1e-5
}
display "`e(scorevars)'"
* at the solution the scores of each equation sum to zero
gen double t1 = sum(s1)
gen double t2 = sum(s2*age)
assert abs(t1[_N]) < 1e-8 & abs(t2[_N]) < 1e-6
drop s1 s2 t1 t2
* a shared coefficient through constraints
constraint define 1 [2]smoke = [3]smoke
mlogit race age lwt smoke, constraints(1) nolog tolerance(1e-10)
matrix b = e(b)
assert mreldif(b, r_cb) < 1e-5 & reldif(e(ll), r_cll) < 1e-8
constraint define 2 [3]smoke = [2]smoke
capture noisily mlogit race age lwt smoke, constraints(1 2)
assert _rc == 412
* the base: the most frequent outcome, the smallest on ties, or chosen
mlogit race age, basecategory(3) nolog
capture noisily mlogit race age, basecategory(9)
assert _rc == 111
gen tie = cond(_n <= 63, 3, cond(_n <= 126, 2, 1))
quietly mlogit tie age
assert e(basecat) == 1
* two outcomes: the logit of the non-base outcome
quietly logit low age lwt smoke
scalar ll1 = e(ll)
matrix b1 = e(b)
quietly mlogit low age lwt smoke
matrix b2 = e(b)
assert e(basecat) == 0 & reldif(e(ll), ll1) < 1e-10 & mreldif(b1, b2) < 1e-7
* four outcomes: three score variables named from the stub
mlogit ptl age, score(sc*) nolog
display "`e(scorevars)'"
describe sc1 sc2 sc3
* too many and too few outcomes; replay after other results
gen y51 = mod(_n, 51)
capture noisily mlogit y51 age
assert _rc == 149
capture noisily mlogit race age if race == 1
assert _rc == 148
quietly logit low age
capture noisily mlogit
assert _rc == 301
