* _predict after _XTRENORM: the linear prediction and its standard error use
* the coefficients of the regressors and the constant only, not the
* ancillary parameters (_lnsigu and _lnsige, or _atanrho).  The linear fit is
* lme4's maximum-likelihood fit (xtre_predict_ref.R); xb and stdp are
* checked against sums written out by hand from e(b) and e(V).
set more off
quietly run xtre_predict_ref.do
insheet using xtre.csv, comma clear double
generate byte one = 1
* handchk xb-variable stdp-variable [noconstant]: whether the largest relative
* differences from b*x and sqrt(x'Vx) over the regressors x1, x2 (and 1) are
* within rounding
program define handchk
    args q s nocons
    tempname b V
    matrix `b' = e(b)
    matrix `V' = e(V)
    local c = cond("`nocons'" == "", 1, 0)
    tempvar hq hs
    quietly generate double `hq' = `b'[1,1]*x1 + `b'[1,2]*x2 + `c'*`b'[1,3]
    quietly generate double `hs' = sqrt(x1*x1*`V'[1,1] + x2*x2*`V'[2,2] + 2*x1*x2*`V'[1,2] + `c'*(`V'[3,3] + 2*x1*`V'[1,3] + 2*x2*`V'[2,3]))
    tempvar d
    quietly generate double `d' = reldif(`q', `hq')
    quietly summarize `d'
    local dq = r(max)
    quietly replace `d' = reldif(`s', `hs')
    quietly summarize `d'
    display "xb " (`dq' < 1e-12) "  stdp " (r(max) < 1e-12) "  N " r(N)
end

* linear model with the constant
matrix b = (0, 0, 0, 1, 1)
_XTRENORM yc x1 x2, i(id) w(one) b(b) regress tolerance(1e-8) nolog
matrix eb = e(b)
display "fit " (mreldif(eb, r_b_reg) < 1e-6) "  ll " (reldif(e(ll), r_ll_reg) < 1e-9)
_predict double q
_predict double s, stdp
describe q s
handchk q s
_predict double qx, xb
assert qx == q
drop q s qx

* without the constant: two coefficients, then the two ancillary parameters
matrix b = (0, 0, 1, 1)
quietly _XTRENORM yc x1 x2, i(id) w(one) b(b) regress tolerance(1e-8) noconstant
matrix eb = e(b)
display "fit " (mreldif(eb, r_b_reg0) < 1e-6) "  ll " (reldif(e(ll), r_ll_reg0) < 1e-9)
_predict double q
_predict double s, stdp
handchk q s nocons
drop q s

* the logit model: one ancillary parameter
matrix b = (.5, -.4, .2, .3)
quietly _XTRENORM yb x1 x2, i(id) w(w) b(b) logit quad(12)
_predict double q
_predict double s, stdp
handchk q s
* an if and in restriction leaves the other observations missing
_predict double qi if x1 > 0 in 1/50
count if qi < .
count if x1 > 0 in 1/50
assert qi == q if x1 > 0 in 1/50
