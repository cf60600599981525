* macro commands: local, global, c_local, macro, tempvar, args, gettoken
local x abc
display "`x' $_x ${_x}"
global a b
global b c
display "$$a"
capture noisily global _x
display _rc
capture noisily local ++n
display _rc
local n 3
local ++n
display "`n'"
local i 5
display "`i++' `i'"
display "`++i' `i'"
local v = 2.5*3
display "`v'"
set dp comma
local v = 2/3
display "`v'"
display "`=2.5*3'"
set dp period
display "`=2.5*3'"
local q "a b"
display "[`q']"
local q `""inner" words"'
display `"[`q']"'
capture noisily local q "abc
display _rc
local q
display "[`q']"
macro define _z zed
display "`z'"
local 1 a
local 2 b
local 3 c
local 4 d
macro shift 2
display "[`1'] [`2'] [`3'] [`4']"
capture noisily macro shift -1
display _rc
global S_foo 1
global S_ADO keep
macro drop S_*
display "[$S_foo] [$S_ADO]"
global mylong a long global text
macro list mylong
capture noisily macro list nosuch
display _rc
tempvar t1 t2
display "`t1' `t2'"
tokenize one two
args first second third
display "[`first'] [`second'] [`third']"
local s "x y z"
gettoken a b : s
display "[`a'] [`b']"
local s "1,2"
gettoken a b : s, parse(",")
display "[`a'] [`b']"
local s "(1 (2)) 3"
gettoken a b : s, match(m)
display "[`a'] [`b'] [`m']"
local s "(1 (2] 3"
capture noisily gettoken a b : s, match(m) qed(q)
display _rc " [`q']"
global self "\$self"
display "$self"
display "not reached"
