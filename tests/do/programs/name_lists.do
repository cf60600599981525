* The names of scalars and matrices that extended macro functions list: the
* user's own only, in the store's order, numeric and string scalars apart.
program define rz, rclass
    return scalar z = 2
end
program define ez, eclass
    tempname b V
    matrix `b' = (1)
    matrix `V' = (1)
    matrix colnames `b' = x
    matrix colnames `V' = x
    matrix rownames `V' = x
    ereturn post `b' `V'
    ereturn local cmd ez
end
* No scalars and no matrices of the user's: empty lists, whatever r() and
* e() hold.
rz
display "[`: all scalars'] [`: all matrices'] [`: all numeric scalars'] [`: all string scalars']"
ez
display "[`: all scalars'] [`: all matrices'] [`: all numeric scalars'] [`: all string scalars']"
* One numeric scalar.
scalar a1 = 1
display "[`: all numeric scalars'] [`: all string scalars']"
scalar drop _all
* A string scalar, then two numeric ones: the newest first.
scalar s1 = "t"
scalar a1 = 1
scalar b1 = 2
display "[`: all scalars'] [`: all numeric scalars'] [`: all string scalars']"
display "[`: all scalars "?1"'] [`: all numeric scalars "a*"'] [`: all string scalars "a*"']"
matrix m1 = (1, 2)
display "[`: all matrices'] [`: all scalars']"
* No constraints: the list of their numbers is empty, also inside a program
* whose arguments are numbered locals.
program define cdir
    display "[`: constraint dir']"
end
cdir a b c
