* ereturn post ..., esample(): when the results it clears had a sample
* variable "(e)" lying before the esample() variable, dropping "(e)" moves
* that variable down one place; the post must still take the variable named
* (4 observations of 6) and leave the others, z among them, alone.
set obs 6
gen x = _n
gen y = _n*_n + mod(_n,3)
quietly regress y x
gen byte s = _n > 2
gen z = 2*_n
matrix b = (1)
matrix colnames b = x
matrix V = (1)
matrix colnames V = x
matrix rownames V = x
program define pst, eclass
    ereturn post b V, esample(s)
end
pst
count if e(sample)
describe, all
summarize z
capture confirm variable s
display _rc
