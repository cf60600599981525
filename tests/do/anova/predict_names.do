* After anova and manova the model's variables are found by the names saved
* with the results, whatever their places in the dataset now: _predict
* (every statistic), _test, anovadef, manovatest and the replays.  Moving
* the variables (order, move, save and use) changes no prediction; a model
* variable that was dropped, or renamed to a name the old one does not
* abbreviate, is not found (r(111)).  Reference predictions of lm() in
* predict_names.csv, written by predict_names_ref.R.
set more off
program define fresh
    quietly insheet using "predict_names.csv", comma clear double
end
* Every statistic after anova against R's; no missing value.
program define anovastats
    foreach s in xb resid stdp stdr hat rstandard cooksd rstudent stdf {
        capture drop p
        quietly _predict double p, `s'
        assert !missing(p)
        assert reldif(p, a_`s') < 1e-9
    }
end
* After manova: each equation by name and by number, and the difference.
program define manovastats
    foreach e in 1 2 {
        foreach s in xb resid stdp {
            capture drop p
            quietly _predict double p, `s' equation(y`e')
            assert !missing(p)
            assert reldif(p, m`e'_`s') < 1e-9
            drop p
            quietly _predict double p, `s' equation(#`e')
            assert reldif(p, m`e'_`s') < 1e-9
        }
    }
    capture drop p
    quietly _predict double p, stddp equation(y1,y2)
    assert reldif(p, m_stddp) < 1e-9
end
* Each change of places, after each kind of results.
program define moves
    args kind
    foreach how in order move saveuse {
        fresh
        if "`kind'" == "anova" {
            quietly anova y1 g h g*h x, continuous(x)
        }
        else {
            quietly manova y1 y2 = g h g*h x, continuous(x)
        }
        if "`how'" == "order" {
            order x h y2 g
        }
        if "`how'" == "move" {
            move h g
            move y1 g
        }
        if "`how'" == "saveuse" {
            order a_xb x y2 h
            quietly save "moved.dta", replace
            quietly use "moved.dta", clear
        }
        display "`kind' after `how': e(cmd) `e(cmd)'"
        `kind'stats
    }
end
moves anova
moves manova

* The replay, _test and anovadef after the variables moved.
fresh
quietly anova y1 g h g*h x, continuous(x)
_test g
scalar F0 = r(F)
order x y1 h g
quietly _test g
assert r(F) == F0
anova
anovadef, alt
display "`r(tn2)' / `r(tn5)' / `r(tn7)' / `r(tn8)'"

* A model variable dropped or renamed: every statistic says which name is
* missing.  The dependent variable is looked for only by the statistics
* that need it.
program define gone
    args stats
    foreach s of local stats {
        capture drop p
        capture noisily _predict double p, `s'
        local rc = _rc
        display "`s': `rc'"
        * A failed prediction leaves no variable behind.
        capture confirm variable p
        assert (_rc == 0) == (`rc' == 0)
    }
end
fresh
quietly anova y1 g h g*h x, continuous(x)
drop g
gone "xb resid stdp stdr hat rstandard cooksd rstudent stdf"
fresh
quietly anova y1 g h g*h x, continuous(x)
rename x zz
gone "xb hat"
rename zz x
anovastats
rename y1 dep
gone "xb resid rstandard"

* After manova: a dependent variable is looked for by the statistics and
* equations that need it; the others predict from the model variables.
fresh
quietly manova y1 y2 = g h g*h x, continuous(x)
rename h k2
gone "xb stdp"
rename k2 h
rename y2 dep2
capture drop p
_predict double p, xb equation(y2)
assert reldif(p, m2_xb) < 1e-9
drop p
_predict double p, resid equation(y1)
assert reldif(p, m1_resid) < 1e-9
drop p
capture noisily _predict double p, resid equation(y2)
display _rc
drop y1
capture noisily _predict double p, resid equation(#1)
display _rc
_predict double p, stddp
assert reldif(p, m_stddp) < 1e-9
drop x
gone "xb stdp stddp"

* manovatest names the dependent variables by their saved names, also when
* they moved or one of them is gone.
fresh
quietly manova y1 y2 = g h g*h x, continuous(x)
matrix T = (1, -1)
order y2 x h g y1
manovatest g, ytransform(T)
display "`: rownames r(H)'"
drop y1
manovatest g, ytransform(T)
display "`: rownames r(H)'"
manova
erase "moved.dta"
