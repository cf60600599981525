* syntax, marksample, c_local, args and parse inside programs
set obs 4
generate x = _n
generate y = _n
replace y = . in 2
program define myprog
    syntax varlist [if] [, Detail]
    marksample touse
    display `touse'[1] `touse'[2] `touse'[3] `touse'[4]
    c_local back "from prog"
    args first
    display "[`first'] [`detail']"
end
myprog x y if x>1, detail
display "[`back']"
program define oldp
    local varlist "req ex"
    local options "Detail"
    parse "`*'"
    display "[`varlist'] [`detail']"
end
oldp x, detail
