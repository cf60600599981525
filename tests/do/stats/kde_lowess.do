* The engines of the density and lowess programs: _KDE, _KDE2 and _LOWESS,
* their options and errors, the sample and its weights; sums and fits are
* checked against R (stats_ref.R: kde_data.csv, lowess_data.csv).
set more off
drop _all
set obs 2
gen x = 0
gen a = 0
gen double f = .
* two observations at 0, width 1, Gaussian, at 0: 1/sqrt(2 pi); squared:
* 1/(2 pi)
_KDE x, at(a) kde(f) width(1) gaussian
assert reldif(f[1], 1/sqrt(2*_pi)) < 1e-15 & reldif(f[2], 1/sqrt(2*_pi)) < 1e-15
_KDE2 x, at(a) kde(f) width(1) gau
assert reldif(f[1], 1/(2*_pi)) < 1e-15
* the default kernel (Epanechnikov) at 0 is 0.75/sqrt(5); epan2 0.75
_KDE x, at(a) kde(f) w(1)
assert reldif(f[1], .75/sqrt(5)) < 1e-15
_KDE x, at(a) kde(f) w(1) epan2
assert f[1] == .75
* a triangle at distance 1 is outside its support
replace a = 1
_KDE x, at(a) kde(f) w(1) tri
assert f[1] == 0
* width(0) stores 0 at every point; a missing point gives "."
replace a = . in 2
_KDE x, at(a) kde(f) w(0)
list
* one observation is refused by the sample marking
capture noisily _KDE x in 1, at(a) kde(f) w(1)
display _rc
capture noisily _KDE x if x > 1, at(a) kde(f) w(1)
display _rc
capture noisily _KDE x, at(a) kde(f) w(1) gaussian epan2
display _rc
capture noisily _KDE x, at(a) kde(f) w(-1)
display _rc
capture noisily _KDE x, at(a) kde(f) w(1 2)
display _rc
capture noisily _KDE x, at(a) kde(f)
display _rc
capture noisily _KDE x, kde(f) w(1)
display _rc
capture noisily _KDE x, at(a) w(1)
display _rc
capture noisily _KDE x a, at(a) kde(f) w(1)
display _rc
gen str3 s = "a"
capture noisily _KDE s, at(a) kde(f) w(1)
display _rc
capture noisily _KDE x, at(s) kde(f) w(1)
display _rc
* random data with weights against R's sums of dnorm
insheet using kde_data.csv, comma clear double
gen double f = .
_KDE x, at(a) kde(f) w(0.7) gau
assert reldif(f, f_u) < 1e-13 if a < .
assert f == . if a == .
_KDE x [fw=w], at(a) kde(f) w(0.7) gau
assert reldif(f, f_fw) < 1e-13 if a < .
_KDE x [aw=w], at(a) kde(f) w(0.7) gau
assert reldif(f, f_fw) < 1e-13 if a < .
_KDE x [iw=w], at(a) kde(f) w(0.7) gau
assert reldif(f, f_iw) < 1e-13 if a < .
_KDE2 x [fw=w], at(a) kde(f) w(0.7) gau
assert reldif(f, f2_fw) < 1e-13 if a < .
* an untyped weight is a frequency weight
_KDE x [w=w], at(a) kde(f) w(0.7) gau
assert reldif(f, f_fw) < 1e-13 if a < .

* _LOWESS: n = 10, bwidth(0.8): k = 3, so position 1 uses positions 1 to 4
drop _all
set obs 10
gen x = _n
gen y = cond(_n <= 4, _n^2, 100)
gen double l = .
_LOWESS y x, lowess(l) bwidth(0.8) mean noweight
assert l[1] == (1 + 4 + 9 + 16)/4
* points on a line are reproduced, with and without weights
replace y = 3 - 2*x
_LOWESS y x, lowess(l) bw(0.8)
assert reldif(l, y) < 1e-13
_LOWESS y x, lowess(l) bw(0.8) noweight
assert reldif(l, y) < 1e-13
* k = 0: the mean returns each y, the line "." everywhere
_LOWESS y x, lowess(l) bw(0.01) mean
assert l == y
_LOWESS y x, lowess(l) bw(0.01)
assert l == .
* observations outside the sample receive "."
replace y = . in 2
_LOWESS y x in 1/8, lowess(l) bw(0.8)
list x y l in 1/10
capture noisily _LOWESS y x, lowess(l) bw(0)
display _rc
capture noisily _LOWESS y x, lowess(l) bw(-1)
display _rc
capture noisily _LOWESS y x, lowess(l)
display _rc
capture noisily _LOWESS y x, bw(.5)
display _rc
capture noisily _LOWESS y, lowess(l) bw(.5)
display _rc
capture noisily _LOWESS y x l, lowess(l) bw(.5)
display _rc
capture noisily _LOWESS y x [fw=x], lowess(l) bw(.5)
display _rc
capture noisily _LOWESS y x in 1, lowess(l) bw(.5)
display _rc
* against R: lm(weights = tricube) on each window, ties in observation order
insheet using lowess_data.csv, comma clear double
gen double l = .
_LOWESS y x, lowess(l) bw(0.5)
assert reldif(l, l_w) < 1e-12
_LOWESS y x, lowess(l) bw(0.5) noweight
assert reldif(l, l_u) < 1e-12
_LOWESS y x, lowess(l) bw(0.5) mean
assert reldif(l, m_w) < 1e-12
