* the syntax command, run at the do-file level on local 0
set obs 5
generate x = _n
generate y = _n*2
generate z = _n - 3
generate str5 s = "a"
replace y = . in 4
local 0 "x y if z>0, det"
syntax varlist(min=2 numeric) [if] [in] [, Detail Level(integer 95)]
display "[`varlist'] [`if'] [`in'] [`detail'] [`level']"
local 0 "x"
capture noisily syntax varlist(min=2 numeric) [if] [in] [, Detail Level(integer 95)]
display _rc
local 0 "x s"
capture noisily syntax varlist(min=2 numeric) [if] [in] [, Detail Level(integer 95)]
display _rc
local 0 "x in 2/3, foo(1 (2)) bar(`"a"') baz"
syntax varlist [in] [, *]
display `"[`options'] [`in']"'
local 0 ""
syntax [varlist(default=none)]
display "[`varlist']"
local 0 ""
syntax [varlist]
display "[`varlist']"
local 0 "a (b c) d if x>1"
syntax anything(name=rest) [if]
display "[`rest'] [`if']"
local 0 "a (b c d"
capture noisily syntax anything(name=rest)
display _rc
local 0 `"using "my file.txt""'
syntax using/
display "[`using']"
local 0 "using f.txt"
syntax using
display `"[`using']"'
local 0 "x [w=y]"
syntax varlist [aw fw]
display "[`weight'] [`exp']"
local 0 "nv"
syntax newvarname(generate)
display nv[1] " " nv[5]
local 0 "nv2"
syntax newvarname
capture confirm variable nv2
display _rc
local 0 ", l(3) r(2.5) name(abc) str(hello  world) nl(1/3)"
syntax [, Level(integer 95) Real(real 1) NAme(name) STR(string) NL(numlist)]
display "[`level'] [`real'] [`name'] [`str'] [`nl']"
local 0 ""
capture noisily syntax , Req(string)
display _rc
local 0 ", nolog"
syntax [, noLOG]
display "[`log']"
capture noisily syntax varlist, bogus(
display _rc
version 5
local 0 "x"
capture noisily syntax varlist
display _rc
