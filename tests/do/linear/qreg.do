* _qreg: the simplex engine of quantile regression against quantreg's
* rq(method = "br") (qreg_ref.R): stackloss at the median, engel at .25.
set more off
quietly run qreg_ref.do
insheet using stackloss.csv, comma clear double
_qreg stackloss airflow watertemp acidconc
matrix b = e(b)
assert mreldif(b, r_sb) < 1e-8
assert reldif(e(sum_adev), r_sadev) < 1e-10
display %18.15g e(sum_adev)
display e(N) " " e(df_m) " " e(q) " " e(q_v) " " e(convcode) " " r(ic)
display e(sum_rdev) " " e(sum_w)
display %9.6f r(f_r) " " r(j1_r) " " r(j2_r)
* predict gives the fit and the residuals
_predict double xb
_predict double e, resid
assert reldif(stackloss - xb, e) < 1e-12
* iterate(0): the first basis, convergence code 3, no iteration line
_qreg stackloss airflow watertemp acidconc, iterate(0)
display e(convcode) " " r(ic)
* trace shows the coefficients under each iteration line
_qreg stackloss airflow, trace
* the constant alone on an odd count gives the median
_qreg stackloss in 1/7
matrix b = e(b)
display b[1,1] " " e(q_v)
* engel at the first quartile: S is twice the check-function loss
insheet using engel.csv, comma clear double
_qreg foodexp income, quantile(.25)
matrix b = e(b)
assert mreldif(b, r_eb) < 1e-8
assert reldif(e(sum_adev), 2*r_erho) < 1e-9
* weights: frequency weights equal the expanded data
insheet using stackloss.csv, comma clear double
gen w = 1 + mod(_n, 3)
quietly _qreg stackloss airflow watertemp [fw=w]
matrix b = e(b)
expand w
quietly _qreg stackloss airflow watertemp
matrix b2 = e(b)
assert mreldif(b, b2) < 1e-8
* the errors
capture noisily _qreg stackloss, noconstant
display _rc
capture noisily _qreg stackloss airflow, quantile(1.5)
display _rc
capture noisily _qreg stackloss airflow if airflow > 1000
display _rc
capture noisily _qreg stackloss airflow in 1
display _rc
