* _predict after a weighted anova: with analytic or importance weights the
* statistics that need the residual variance, other than stdp and hat, are
* not possible (r(135)), as after a weighted regress; frequency weights
* count observations and allow every statistic.  Reference values of lm()
* in predict_names.csv, written by predict_names_ref.R (frequency weights:
* the fit of the data with each row repeated).
set more off
insheet using "predict_names.csv", comma clear double

* Frequency weights: every statistic, as in R's fit of the expanded data.
quietly anova y1 g h g*h x [fw=fw], continuous(x)
foreach s in xb resid stdp stdr hat rstandard cooksd rstudent stdf {
    quietly _predict double p, `s'
    assert !missing(p)
    assert reldif(p, f_`s') < 1e-9
    drop p
}

* Analytic weights: the prediction, its standard error and the leverage;
* the other statistics that need the variance are refused.
quietly anova y1 g h g*h x [aw=aw], continuous(x)
foreach s in xb stdp hat {
    quietly _predict double p, `s'
    assert reldif(p, w_`s') < 1e-9
    drop p
}
_predict double p, resid
assert reldif(p, y1 - w_xb) < 1e-9
drop p
foreach s in rstandard rstudent cooksd stdr stdf {
    capture noisily _predict double p, `s'
    display "`s': " _rc
    capture confirm variable p
    assert _rc != 0
}

* The replay keeps the refusal.
quietly anova
capture noisily _predict double p, cooksd
display _rc
_predict double p, stdp
assert !missing(p)

* The same after regress, for comparison.
quietly regress y1 x [aw=aw]
capture noisily _predict double q, rstandard
display _rc
