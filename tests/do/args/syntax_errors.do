* errors in syntax descriptions are r(197); some argument errors
set obs 2
generate x = 1
generate y = 1
local 0 "x"
capture noisily syntax varlist varlist
display _rc
capture noisily syntax [=exp] [aw]
display _rc
capture noisily syntax varlist Detail
display _rc
capture noisily syntax varlist [, Detail
display _rc
capture noisily syntax varlist(bogus)
display _rc
capture noisily syntax varlist [, Abcdefghijklmnopqrstuvwxyzabcdefghij]
display _rc
capture noisily syntax varlist [, Opt(foo)]
display _rc
capture noisily syntax varlist [, Opt(integer)]
display _rc
capture noisily syntax varlist(min=3 max=2)
display _rc
capture noisily syntax varlist [aw] [=exp]
display _rc
local 0 "x, opt(abc)"
capture noisily syntax varlist , Opt(integer)
display _rc
local 0 "x, lev(abc)"
capture noisily syntax varlist [, LEVel(integer 95)]
display _rc
local 0 "x, nl(1 2 3)"
capture noisily syntax varlist [, NL(numlist max=2)]
display _rc
local 0 "x, vars(nosuch)"
capture noisily syntax varlist [, VARS(varlist)]
display _rc
local 0 "x, names(a b c)"
capture noisily syntax varlist [, NAMES(namelist max=2)]
display _rc
local 0 "x y"
capture noisily syntax [varname]
display _rc
