* _kalman1 on the Nile series (local level with given variances) against the
* plain recursion of kalman_ref.R; prediction steps over gaps, p0 and
* primeiter(); missing outcomes; the conformability messages.
set more off
quietly run kalman_ref.do
insheet using nile.csv, comma clear double
generate double x = sin(t/7)
generate double yhat = .
generate double mse = .
generate double ll = .
* not declared as time series yet
capture noisily _kalman1 yhat mse ll : y F M2 Q A H Xi M7 R P
display _rc
char _dta[_TStvar] t
sort t
matrix F = (1)
matrix M2 = (0)
matrix Q = (1469.1)
matrix A = (0)
matrix colnames A = _cons
matrix H = (1)
matrix Xi = (1120)
matrix M7 = (0)
matrix R = (15099)
matrix P = (1e5)
_kalman1 yhat mse ll : y F M2 Q A H Xi M7 R P
generate double s1 = sum(ll)
assert reldif(s1[_N], r_ll) < 1e-10
assert reldif(Xi[1,1], r_xi) < 1e-10
assert reldif(P[1,1], r_P) < 1e-10
assert reldif(yhat[50], r_yhat50) < 1e-10
assert reldif(mse[50], r_mse50) < 1e-10
display %18.0g s1[_N]

* two states (local linear trend): the general matrix products
matrix F2 = (1, 1 \ 0, 1)
matrix Q2 = (1400, 0 \ 0, 30)
matrix H2 = (1 \ 0)
matrix Xi2 = (1120 \ 0)
matrix R2 = (15000)
matrix P2 = (1e4, 0 \ 0, 1e2)
_kalman1 yhat mse ll : y F2 M2 Q2 A H2 Xi2 M7 R2 P2
generate double s0 = sum(ll)
assert reldif(s0[_N], r_ll2) < 1e-10
assert mreldif(Xi2, r_xi2) < 1e-10
assert mreldif(P2, r_P2) < 1e-10

* an exogenous regressor and a constant; three missing outcomes get ll 0
* and no update
matrix A = (35.5, -200)
matrix colnames A = x _cons
matrix Xi = (1120)
matrix P = (1e5)
generate double ym = y
quietly replace ym = . in 10/11
quietly replace ym = . in 40
_kalman1 yhat mse ll : ym F M2 Q A H Xi M7 R P
generate double s2 = sum(ll)
assert reldif(s2[_N], r_llx) < 1e-10
assert reldif(Xi[1,1], r_xix) < 1e-10
assert reldif(P[1,1], r_Px) < 1e-10
assert reldif(yhat[11], r_yhat11) < 1e-10
display ll[10] " " ll[11] " " ll[40]

* prediction steps: F = 2, Q = 0 and stateonly, so Xi ends as 2^steps;
* observations at times 1, 2 and 5 (a gap of 3)
matrix F = (2)
matrix Q = (0)
matrix A = (0)
matrix colnames A = _cons
matrix P = (0)
generate byte use = inlist(_n, 1, 2, 5)
foreach opts in "" "p0" "primeiter(3)" "p0 primeiter(3)" {
    matrix Xi = (1)
    _kalman1 yhat mse ll : y F M2 Q A H Xi M7 R P if use, stateonly `opts'
    display "`opts': " Xi[1,1]
}
* an observation left out by if keeps its values
quietly replace yhat = -1 in 3
matrix Xi = (1)
_kalman1 yhat mse ll : y F M2 Q A H Xi M7 R P if use, stateonly
display yhat[3]
* lags of the regressor through the column names
matrix F = (1)
matrix Q = (1469.1)
matrix A = (2)
matrix colnames A = L2.x
matrix Xi = (0)
matrix P = (1)
_kalman1 yhat mse ll : y F M2 Q A H Xi M7 R P in 1/4, stateonly
display yhat[2] " " reldif(yhat[4], 2*x[2])

* conformability
matrix H = (1)
matrix Xi = (1 \ 2)
capture noisily _kalman1 yhat mse ll : y F M2 Q A H Xi M7 R P
display _rc
matrix H = (1, 0 \ 0, 1 \ 1, 1)
capture noisily _kalman1 yhat mse ll : y F M2 Q A H Xi M7 R P
display _rc
matrix H = (1)
matrix Xi = (0)
matrix R = (1, 0 \ 0, 1)
capture noisily _kalman1 yhat mse ll : y F M2 Q A H Xi M7 R P
display _rc
matrix R = (1)
matrix A = (1 \ 2)
capture noisily _kalman1 yhat mse ll : y F M2 Q A H Xi M7 R P
display _rc
capture noisily _kalman1 yhat mse ll : y F M2 Q A H Xi M7 R nosuch
display _rc
capture noisily _kalman1 yhat mse nosuchvar : y F M2 Q A H Xi M7 R P
display _rc
capture noisily _kalman1 yhat mse ll y F M2 Q A H Xi M7 R P
display _rc
