* manova: the four statistics against R's summary.manova on iris, the
* coefficients, the residual SSCP and the variance blocks (reference values
* in manova_ref.do, written by manova_ref.R), the table, the errors.
set more off
run manova_ref.do
insheet using iris.csv, comma clear double
manova sl sw pl pw = species
matrix S = e(stat_1)
assert reldif(S[1,1], stat_W) < 1e-8 & reldif(S[1,2], F_W) < 1e-8 & S[1,3] == df1_W & S[1,4] == df2_W
assert reldif(S[2,1], stat_P) < 1e-8 & reldif(S[2,2], F_P) < 1e-8 & S[2,3] == df1_P & S[2,4] == df2_P
assert reldif(S[3,1], stat_H) < 1e-8 & reldif(S[3,2], F_H) < 1e-8 & S[3,3] == df1_H & S[3,4] == df2_H
assert reldif(S[4,1], stat_R) < 1e-8 & reldif(S[4,2], F_R) < 1e-8 & S[4,3] == df1_R & S[4,4] == df2_R
assert reldif(S[1,5], p_W) < 1e-6 & reldif(S[2,5], p_P) < 1e-6 & reldif(S[3,5], p_H) < 1e-6 & reldif(S[4,5], p_R) < 1e-6
assert S[1,6] == 1 & S[2,6] == 0 & S[3,6] == 0 & S[4,6] == 0
assert mreldif(e(E), E) < 1e-10
matrix B = e(B)
assert reldif(B[1,1], b0_sl) < 1e-10 & reldif(B[1,4], b0_pw) < 1e-10 & reldif(B[3,1], b2_sl) < 1e-10
assert e(N) == 150 & e(df_m) == 2 & e(df_r) == 147 & e(k_eq) == 4
assert "`e(cmd)'" == "manova" & "`e(depvars)'" == "sl sw pl pw" & "`e(indepvars)'" == "species"
* e(V) holds the blocks sigma_ij G.
matrix V = e(V)
matrix G = e(xpxinv)
assert reldif(V[1,1], E[1,1] / 147 * G[1,1]) < 1e-10
assert reldif(V[6,2], E[2,1] / 147 * G[2,2]) < 1e-10
* Coefficient references and predictions.
assert reldif(_b[_cons], b0_sl) < 1e-10 & reldif([pw]_b[_cons], b0_pw) < 1e-10
assert reldif([sl]_b[species[2]], b2_sl) < 1e-10 & reldif([#1]_b[species[2]], b2_sl) < 1e-10
capture display [nosuch]_b[_cons]
assert _rc == 303
_predict double p2, equation(#2)
quietly regress sw p2
assert reldif(e(r2), 1 - E[2,2] / (e(mss) + e(rss))) < 1e-10 & abs(_b[p2] - 1) < 1e-10

* One dependent variable: the four F equal the univariate F, all exact.
manova sl = species
matrix S = e(stat_1)
assert reldif(S[1,2], F_uni) < 1e-10 & reldif(S[2,2], F_uni) < 1e-10 & reldif(S[3,2], F_uni) < 1e-10 & reldif(S[4,2], F_uni) < 1e-10
assert S[1,6] == 1 & S[2,6] == 1 & S[3,6] == 1 & S[4,6] == 1

* Replay, weights.
manova
gen w = cond(_n == 49 | _n == 50, 2, cond(_n == 51, 4, 1))
manova sl sw = species [aw=w] in 49/53
assert e(N) == 5
quietly manova sl sw = species [fw=w] in 49/53
assert e(N) == 10

* Errors.
capture noisily manova sl sw species
assert _rc == 198
capture noisily manova = species
assert _rc == 198
capture noisily manova sl sw =
assert _rc == 198
capture noisily manova sl sw = / species
assert _rc == 198
capture noisily manova sl sw pl pw = species in 1/5
assert _rc == 506
capture noisily manova sl sw = species in 1/20
assert _rc == 506
ereturn clear
capture noisily manova
assert _rc == 301
