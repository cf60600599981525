* _svy: means, totals and ratios with their linearized survey variances,
* against R's survey (svy_ref.R: svymean, svytotal, svyratio, svyby) on
* apistrat (strata, fpc) and apiclus1 (PSUs, fpc); closed forms for a
* simple mean.
set more off
quietly run svy_ref.do
foreach d in st cl {
    if "`d'" == "st" {
        insheet using apistrat.csv, comma clear double
        local des strata(stype) fpc(fpc)
    }
    else {
        insheet using apiclus1.csv, comma clear double
        local des psu(dnum) fpc(fpc)
    }
    _svy api00 api99 [pw=pw], `des' b(b) variance(V)
    assert mreldif(b, r_mb_`d') < 1e-10 & mreldif(V, r_mV_`d') < 1e-10
    _svy (enroll api00) [pw=pw], `des' type(t) b(b) variance(V)
    assert mreldif(b, r_tb_`d') < 1e-10 & mreldif(V, r_tV_`d') < 1e-10
    _svy (api00 api99) [pw=pw], `des' type(r) b(b) variance(V)
    assert reldif(r(estimate), r_rb_`d'[1,1]) < 1e-10 & reldif(r(Var), r_rV_`d'[1,1]) < 1e-10
    _svy api00 api99 [pw=pw], `des' by(stypen) nby(3) b(b) variance(V) obs(O) npop(P)
    assert mreldif(b, r_bb_`d') < 1e-10 & mreldif(V, r_bV_`d') < 1e-10
    _svy (enroll) [pw=pw], `des' type(t) by(stypen) nby(3) b(b) variance(V)
    assert mreldif(b, r_btb_`d') < 1e-10 & mreldif(V, r_btV_`d') < 1e-10
}
return list
matrix list O
matrix list P
* a mean of 10 observations: r(Var) = s^2/10, times .9 with fpc(100)
drop _all
set obs 10
gen double x = _n^2/3
gen double f = 100
gen double dx = (x - 38.5/3)^2
gen double ss = sum(dx)
scalar s2 = ss[_N]/9
_svy x, vsrs(*)
assert reldif(r(Var), s2/10) < 1e-12 & reldif(r(Var_srs), s2/10) < 1e-12
return list
_svy x, fpc(f)
assert reldif(r(Var), .9*s2/10) < 1e-12
* two groups of types, a subpopulation, a zero denominator
gen double y = 2*x + mod(_n, 3)
gen double z = cond(_n <= 5, 0, _n)
gen byte g = _n <= 3
_svy (x) (y z), type(m r) by(g) b(b) variance(V)
matrix list b
display r(errcode)
_svy (y z), type(r) by(g) nby(1)
display r(estimate) " " r(errcode)
* the errors
capture noisily _svy (x) (y), b(b)
display _rc
capture noisily _svy x, nby(2)
display _rc
capture noisily _svy (x) (y), type(m m)
display _rc
capture noisily _svy (x y z), type(r)
display _rc
capture noisily _svy (x) (y), type(m q)
display _rc
replace g = 3 in 1
capture noisily _svy x, by(g) nby(2)
display _rc
capture noisily _svy x in 1
display _rc
gen s = 1
capture noisily _svy x, strata(s) psu(s)
display _rc
capture noisily _svy x if x > 1000
display _rc
return list
