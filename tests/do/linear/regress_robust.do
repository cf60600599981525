* regress with robust, hc2, hc3 and cluster(): the sandwich variances equal
* R's sandwich (vcovHC HC1, HC2, HC3; vcovCL HC1), computed by regress_ref.R.
set more off
insheet using regress_data.csv, comma clear double
quietly run regress_ref.do
regress y x1 x2 x3, robust
matrix V = e(V)
assert mreldif(V, r_HC1) < 1e-10 & e(df_r) == 16
display "`e(vcetype)'"
quietly regress y x1 x2 x3, hc2
matrix V = e(V)
assert mreldif(V, r_HC2) < 1e-10
display "`e(vcetype)'"
regress y x1 x2 x3, hc3 noheader
matrix V = e(V)
assert mreldif(V, r_HC3) < 1e-10
* clusters: numeric and string identifiers give the same variance
regress y x1 x2 x3, cluster(id)
matrix V = e(V)
assert mreldif(V, r_CL) < 1e-10 & e(N_clust) == 5 & e(df_r) == 4
display "`e(clustvar)'"
quietly regress y x1 x2 x3, cluster(sid)
matrix V2 = e(V)
assert mreldif(V2, r_CL) < 1e-10 & e(N_clust) == 5
* replay keeps the robust header and the variance unscaled
regress
* one cluster: a zero variance and no residual degrees of freedom
gen one = 1
regress y x1, cluster(one)
matrix V = e(V)
assert diag0cnt(V) == 2 & e(df_r) == 0
* sampling weights imply robust with analytic-weight point estimates
regress y x1 x2 x3 [pw=w]
matrix b = e(b)
matrix V = e(V)
assert mreldif(b, r_b_aw) < 1e-10 & mreldif(V, r_pwHC1) < 1e-10
capture noisily regress y x1 [pw=w], norobust
display _rc
* score(): the residuals are kept (unweighted under sampling weights)
quietly regress y x1 x2 x3, robust score(sc)
display "`e(scorevars)'"
assert reldif(sc, r_resid) < 1e-9
drop sc
quietly regress y x1 x2 x3 [pw=w], score(sc)
_predict double e, resid
assert reldif(sc, e) < 1e-9
* the cluster note under a table ends in column 78
matrix b = e(b)
matrix V = e(V)
program define postcl, eclass
    ereturn post b V
    ereturn local clustvar "a_rather_long_cluster_name"
end
postcl
ereturn display
