* ologit and oprobit: the fits against MASS::polr on the housing data with
* frequency weights and the standard errors against ordinal::clm
* (ologit_ref.R); the probability table, odds ratios, scores, robust
* variance, the iteration limit, a single outcome and the errors.
set more off
quietly run ologit_ref.do
insheet using housing.csv, comma clear double
ologit sat infl_m infl_h type_apt type_atr type_ter cont_h [fw=freq], table
foreach m in ologit oprobit {
    local t = substr("`m'", 2, 1)
    local t = cond("`t'" == "l", "l", "p")
    quietly `m' sat infl_m infl_h type_apt type_atr type_ter cont_h [fw=freq], tolerance(1e-10)
    matrix b = e(b)
    matrix V = e(V)
    assert mreldif(b, r_`t'b) < 1e-5 & mreldif(b, r_`t'cb) < 1e-5
    forvalues j = 1/8 {
        assert reldif(sqrt(V[`j',`j']), r_`t'se[1,`j']) < 1e-5
    }
    assert reldif(e(ll), r_`t'll) < 1e-8 & reldif(e(ll_0), r_`t'll0) < 1e-8
}
display e(N) " " e(df_m) " " e(k_cat) " `e(cmd)' `e(predict)' `e(chi2type)'"
matrix c = e(cat)
display c[1,1] " " c[1,2] " " c[1,3]
oprobit, table
* odds ratios: the slopes only
quietly ologit sat infl_m infl_h cont_h [fw=freq]
ologit, or
* scores: s0 for xb, s1 and s2 for the cut points; robust variance
ologit sat infl_m infl_h cont_h [fw=freq], score(s*) robust nolog
display "`e(scorevars)'"
gen double t0 = sum(freq*s0*infl_m)
gen double t1 = sum(freq*s1)
assert abs(t0[_N]) < 1e-6 & abs(t1[_N]) < 1e-6
* a missing cluster value leaves the sample
gen cl = mod(_n, 9)
replace cl = . in 1
ologit sat infl_m infl_h cont_h [fw=freq], cluster(cl) nolog
assert e(N) == 1681 - freq[1] & e(N_clust) == 9
* the iteration limit: results posted and r(430)
capture noisily ologit sat infl_m infl_h cont_h [fw=freq], iterate(1)
assert _rc == 430
assert e(N) == 1681
* a single outcome
oprobit sat infl_m if sat == 2, nolog table
capture noisily ologit
assert _rc == 301
