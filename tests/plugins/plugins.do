* plug-ins: loading, version checks, the three ways of calling, the slots
program define tplug, plugin
which tplug.plugin
tplug
plugin xeq tplug other
capture noisily plugin xeq tplug nosuchentry
display _rc
capture noisily plugin xeq tplug
display _rc
capture noisily plugin xeq tplug fails
display _rc
capture noisily plugin call nosuch
display _rc
capture noisily plugin nosuch tplug
display _rc
capture noisily program define tplug, plugin
display _rc
plugin call tplug
plugin call tplug, a "b c" `"d "e" f"' g(h i) (j k)
set obs 4
generate x = _n
generate str8 s = ""
generate y = 100
plugin call tplug x y, cells
plugin call tplug x in 2/3, cells
plugin call tplug x if x > 1, sum
display "`psum'"
plugin call tplug x in 1/2, sum
display "`psum'"
plugin call tplug x s, store
list
capture noisily plugin call tplug x, error
display _rc
matrix A = (1,2\3,4)
scalar s = 5
plugin call tplug x, mat
matrix list A
matrix list B
display t " " u
local mine "abcdefgh"
plugin call tplug x y, names
plugin call tplug, 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49
capture noisily plugin call tplug, 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50
display _rc
local hundred "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
local long ""
forvalues i = 1/50 {
    local long "`long'`hundred'"
}
capture noisily plugin call tplug, `long'
display _rc
program drop tplug
capture noisily tplug
display _rc
program define tplug, plugin using(t/tplug.plugin)
tplug
capture noisily program define v2plug, plugin
display _rc
capture noisily program define noinit, plugin
display _rc
capture noisily program define bad, plugin
display _rc
capture noisily program define absent, plugin
display _rc
capture noisily program define absent2, plugin using(/no/such/dir/x.plugin)
display _rc
