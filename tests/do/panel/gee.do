* _GEEBT at a fixed b1 on three unbalanced panels against the estimating
* equations written in R (gee_ref.R), over a table of link x family pairs:
* the iteration pass, the variance pass (plain, robust, robust fwt), the
* dispersion sum, the means written into mui() and the scores.
set more off
quietly run gee_ref.do
insheet using gee.csv, comma clear double
generate double mui = .
generate double sc = .
matrix R = J(4, 4, 0.3) + 0.7*I(4)
global S_X_corr exchan
global S_X_con 1
forvalues k = 1/$ncases {
    global S_X_link ${c`k'_link}
    global S_X_mvar ${c`k'_fam}
    global S_X_nba ${c`k'_nba}
    global S_X_pow ${c`k'_pow}
    matrix b1 = c`k'_b
    local y ${c`k'_y}
    quietly replace mui = x1*b1[1,1] + x2*b1[1,2] + b1[1,3]
    _GEEBT x1 x2, mui(mui) N(bn) by(id) wvar(w) depv(`y') xx(XX) xy(XY) b1(b1) R(R) n(4) t(t)
    assert mreldif(XX, c`k'_ixx) < 1e-12
    assert mreldif(XY, c`k'_ixy) < 1e-12
    assert reldif(mui, mu`k') < 1e-12
    foreach pass in plain robust fwt {
        local opt = cond("`pass'" == "plain", "", cond("`pass'" == "robust", "robust", "robust fwt"))
        quietly replace mui = x1*b1[1,1] + x2*b1[1,2] + b1[1,3]
        scalar phi = 0
        _GEEBT x1 x2, mui(mui) N(bn) by(id) wvar(w) depv(`y') xx(XX) xy(XY) b1(b1) R(R) n(4) t(t) phi(phi) score(sc) `opt'
        assert mreldif(XX, c`k'_`pass'xx) < 1e-12
        assert mreldif(XY, c`k'_`pass'xy) < 1e-12
        assert reldif(phi, c`k'_`pass'phi) < 1e-12
        assert reldif(sc, sc`k'_`pass') < 1e-12
    }
    display "`k' ${c`k'_link} ${c`k'_fam}: ok"
}
* independence without t(): slots by position in the panel
global S_X_link logit
global S_X_mvar binom
global S_X_corr indep
matrix b1 = c2_b
quietly replace mui = x1*b1[1,1] + x2*b1[1,2] + b1[1,3]
capture noisily _GEEBT x1 x2, mui(mui) N(bn) by(id) wvar(w) depv(ybin) xx(XX) xy(XY) b1(b1) R(I4) n(4)
display _rc
matrix I4 = I(4)
_GEEBT x1 x2, mui(mui) N(bn) by(id) wvar(w) depv(ybin) xx(XX) xy(XY) b1(b1) R(I4) n(4)
assert mreldif(XX, ind_ixx) < 1e-12
assert mreldif(XY, ind_ixy) < 1e-12

* failures
global S_X_link log
global S_X_mvar poiss
matrix keep = XX
quietly replace mui = 800 in 5
capture noisily _GEEBT x1 x2, mui(mui) N(bn) by(id) wvar(w) depv(ycount) xx(XX) xy(XY) b1(b1) R(I4) n(4)
display _rc
matrix I3 = I(3)
quietly replace mui = 0
capture noisily _GEEBT x1 x2, mui(mui) N(bn) by(id) wvar(w) depv(ycount) xx(XX) xy(XY) b1(b1) R(I3) n(3)
display _rc
matrix XX = keep
quietly replace t = 5 in 2
capture noisily _GEEBT x1 x2, mui(mui) N(bn) by(id) wvar(w) depv(ycount) xx(XX) xy(XY) b1(b1) R(I4) n(4) t(t)
display _rc " " mreldif(XX, keep)
global S_X_con 0
capture noisily _GEEBT, mui(mui) N(bn) by(id) wvar(w) depv(ycount) xx(XX) xy(XY) b1(b1) R(I4) n(4)
display _rc
global S_X_con 1
global S_X_mvar poisson
capture noisily _GEEBT x1 x2, mui(mui) N(bn) by(id) wvar(w) depv(ycount) xx(XX) xy(XY) b1(b1) R(I4) n(4)
display _rc
global S_X_mvar poiss
capture noisily _GEEBT x1, mui(mui) N(bn) by(id) wvar(w) depv(ycount) xx(XX) xy(XY) b1(b1) R(I4) n(4)
display _rc
capture noisily _GEEBT x1 x2, mui(mui) N(bn) by(id) wvar(w) depv(ycount) xx(XX) xy(XY) b1(b1) R(nosuch) n(4)
display _rc
capture noisily _GEEBT x1 x2, mui(mui) N(bn) by(id) wvar(w) depv(ycount) xx(XX) xy(XY) b1(b1) R(I4) n(0)
display _rc
capture noisily _GEEBT x1 x2, mui(mui) N(bn) by(id) wvar(w) depv(ycount) xx(XX) b1(b1) R(I4) n(4)
display _rc
scalar phi = "text"
capture noisily _GEEBT x1 x2, mui(mui) N(bn) by(id) wvar(w) depv(ycount) xx(XX) xy(XY) b1(b1) R(I4) n(4) phi(phi)
display _rc
* more coefficients than matsize
set matsize 10
forvalues i = 3/10 {
    quietly generate double x`i' = x1 * `i'
}
capture noisily _GEEBT x1-x2 x3-x10, mui(mui) N(bn) by(id) wvar(w) depv(ycount) xx(XX) xy(XY) b1(b1) R(I4) n(4)
display _rc

* a loop of _GEEBT with an independent correlation reaches glm()
insheet using gee_glm.csv, comma clear double
generate id = _n
generate one = 1
generate double mui = .
global S_X_corr indep
matrix R = I(1)
foreach m in pois logit {
    global S_X_link = cond("`m'" == "pois", "log", "logit")
    global S_X_mvar = cond("`m'" == "pois", "poiss", "binom")
    local y = cond("`m'" == "pois", "yc", "yb")
    matrix b1 = (0, 0, 0)
    forvalues i = 1/30 {
        quietly replace mui = x1*b1[1,1] + x2*b1[1,2] + b1[1,3]
        _GEEBT x1 x2, mui(mui) N(one) by(id) wvar(one) depv(`y') xx(XX) xy(XY) b1(b1) R(R) n(1)
        matrix b1 = (syminv(XX)*XY)'
    }
    assert mreldif(b1, glm_`m') < 1e-8
    display "`m': ok"
}
