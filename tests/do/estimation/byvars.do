* Every byable estimator under `by` when one group is empty or its fit fails:
* the fit drops or re-creates the hidden estimation-sample variable, and the
* later groups must still analyse the variables named (coefficients checked
* against R, byvars_ref.R -> byvars_ref.do), with the by-variable made before
* or after the last fit.  Afterwards e(N), e(sample) and the dataset (names,
* order, count) are checked; then a byable(recall) program does the same.
run byvars_ref.do
run byvars_setup.do

* The table: each estimator, empty and failing group 2, by-variable made
* before and after the last fit; group 3's fit is the one left.
foreach est of global ESTS {
    foreach kind in empty fail {
        foreach when in before after {
            mkdata `kind' `when'
            capture quietly by g, rc0: `est' ${V_`est'} ${O_`est'}
            if _rc {
                display as error "`est' `kind' `when': r(" _rc ")"
                exit 9
            }
            chkfit `est' 3
            chkvars `when'
            display "`est' `kind' `when': ok"
        }
    }
}

* No fit before the loop, and the last two groups empty: the first group
* makes "(e)"; at the end neither results nor "(e)" remain.
mkdata empty after
ereturn clear
quietly replace yc = . if g == 3
by g: regress yc xc
assert e(N) == .
quietly describe, all
assert r(k) == 24
chkvars after

* By-variables made after the fit: headers and tables of the later groups.
drop _all
set obs 9
gen x = mod(_n*5,7)
gen y = _n*_n
regress y x
gen g = ceil(_n/3)
gen h = g
gen yy = y
replace yy = . if g==2
sort h
by h: regress yy x
display e(N)
describe

* The same table through a byable(recall) program.
foreach est of global ESTS {
    foreach kind in empty fail {
        foreach when in before after {
            mkdata `kind' `when'
            capture noisily quietly by g: rfit `est'
            if _rc {
                display as error "recall `est' `kind' `when': r(" _rc ")"
                exit 9
            }
            chkvars `when'
            display "recall `est' `kind' `when': ok"
        }
    }
}
