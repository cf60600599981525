* The coefficient table of posted results (ereturn display, matrix mlout):
* t or z by e(df_r), p-values and intervals (checked against table_ref.R),
* level(), eform(), "(dropped)", huge z, equations, neq(), first and plus.
drop _all
set obs 3
gen x = _n
gen w = _n
program define nm
    matrix colnames b = x w _cons
    matrix rownames V = x w _cons
    matrix colnames V = x w _cons
end
matrix b = (1, 2, .5)
matrix V = (4, 0, 0 \ 0, 9, 0 \ 0, 0, .0625)
nm
ereturn post b V, dof(10) depname(y)
ereturn display
ereturn display, level(90)
return list
display _result(3) " " _result(5)
* without e(df_r) the statistic is z
matrix b = (1, 2, .5)
matrix V = (4, 0, 0 \ 0, 9, 0 \ 0, 0, .0625)
nm
ereturn post b V
ereturn display
ereturn display, eform(Odds)
* a zero coefficient with zero variance is dropped; |z| beyond 9999 shows "."
matrix b = (0, 12000, 1)
matrix V = (0, 0, 0 \ 0, 1, 0 \ 0, 0, 0)
nm
ereturn post b V
ereturn display
* equations: separators with their names, neq(), first and plus
matrix b = (1, 2, 3)
matrix colnames b = y1:x y1:_cons sigma:_cons
matrix V = I(3)
matrix rownames V = y1:x y1:_cons sigma:_cons
matrix colnames V = y1:x y1:_cons sigma:_cons
ereturn post b V
ereturn display
matrix mlout, neq(1)
matrix mlout, first plus
* an offset row and the cluster note come from e()
program define addoff, eclass
    ereturn local offset1 "ln(w)"
    ereturn local clustvar "x"
end
addoff
ereturn display
capture noisily ereturn display, level(5)
display _rc
ereturn clear
capture noisily ereturn display
display _rc
