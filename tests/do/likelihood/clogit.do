* _clogit and _clogit_lf: conditional logistic regression on the infert
* data against survival::clogit with the exact likelihood (clogit_ref.R),
* one case per stratum and up to four per pooled stratum; the group scan,
* its notes and errors; the evaluator at the solution and elsewhere.
set more off
quietly run clogit_ref.do
insheet using infert.csv, comma clear double
_clogit case spontaneous induced, group(stratum)
foreach g in stratum pooled {
    local t = substr("`g'", 1, 1)
    quietly _clogit case spontaneous induced, group(`g') tolerance(1e-10)
    matrix b = e(b)
    matrix V = e(V)
    assert mreldif(b, r_`t'b) < 1e-6
    forvalues j = 1/2 {
        assert reldif(sqrt(V[`j',`j']), r_`t'se[1,`j']) < 1e-6
    }
    assert reldif(e(ll), r_`t'll) < 1e-8 & reldif(e(ll_0), r_`t'll0) < 1e-10
}
_clogit case spontaneous induced, strata(pooled) or nolog tolerance(1e-10)
display e(N) " " e(df_m) " `e(group)' `e(cmd)' `e(predict)' `e(chi2type)'"
* the evaluator at the solution: lnf = e(ll), grad = 0, h = inverse of e(V)
matrix bb = e(b)
matrix V = e(V)
scalar llp = e(ll)
_clogit_lf case spontaneous induced, group(pooled) beta(bb) lnf(f) grad(g) h(h) score(s)
assert reldif(f, llp) < 1e-12
assert abs(g[1,1]) < 1e-6 & abs(g[1,2]) < 1e-6
matrix Vi = syminv(h)
assert mreldif(Vi, V) < 1e-8
* elsewhere the scores times the regressors sum to the gradient
matrix b2 = (1, -0.5)
_clogit_lf case spontaneous induced, group(pooled) beta(b2) grad(g2) score(s2) lnf(f2)
gen double t1 = sum(s2*spontaneous)
gen double t2 = sum(s2*induced)
assert reldif(t1[_N], g2[1,1]) < 1e-10 & reldif(t2[_N], g2[1,2]) < 1e-10
* without regressors lnf is ll_0; a group of 2 positives among 4 adds -ln 6
_clogit_lf case, group(pooled) lnf(f0)
assert reldif(f0, r_pll0) < 1e-12
drop _all
input g y x
1 1 1
1 1 2
1 0 0
1 0 5
2 1 4
2 0 1
2 0 2
3 0 1
3 0 2
end
_clogit y x, group(g) nolog
assert reldif(e(ll_0), -ln(6) - ln(3)) < 1e-12 & e(N) == 7
* a regressor without within-group variance is omitted
gen c = g
_clogit y x c, group(g) nolog nodisplay
matrix bc = e(b)
assert colsof(bc) == 1
* errors
capture noisily _clogit y x
assert _rc == 100
gen w = _n
capture noisily _clogit y x [fw=w], group(g)
assert _rc == 407
replace y = 0
capture noisily _clogit y x, group(g)
assert _rc == 2000
capture noisily _clogit_lf y x, group(g)
assert _rc == 198
matrix b3 = (1, 2)
capture noisily _clogit_lf y x, group(g) beta(b3)
assert _rc == 503
quietly regress x g
capture noisily _clogit
assert _rc == 301
