* manovatest clears r() before anything else in every run: the listing of
* the design columns alone, and calls that fail, leave nothing of the test
* before them.
set more off
insheet using iris.csv, comma clear double
quietly manova sl sw pl pw = species
quietly manovatest species
return list
manovatest, showorder
return list
quietly manovatest species
capture noisily manovatest zz
return list
matrix C = (0, 1, -1, 0)
quietly manovatest, test(C)
capture noisily manovatest, test(nosuch)
return list
quietly manovatest species
capture noisily manovatest, showorder test(C)
return list
* An r-class program hands on the results of its test with return add.
program define mtest, rclass
    manovatest species
    return add
end
quietly mtest
return list
