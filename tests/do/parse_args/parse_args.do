* _parse on the examples of its subcommands
local t "(scatter y x, msize(small)) (line y x) if z>0, title(t)"
_parse expand cmd op : t, common(MSize)
display "`cmd_n' [`cmd_1'] [`cmd_2'] [`op_op'] [`op_if'] [`op_in']"
_parse canonicalize back : cmd op
display "[`back']"
local t "scatter y x || line y x"
_parse expand cmd op : t
display "`cmd_n' [`cmd_1'] [`cmd_2'] [`op_op'] [`op_if']"
_parse canon back : cmd op
display "[`back']"
local t "a (b,c), d"
_parse comma lhs rhs : t
display "[`lhs'] [`rhs']"
local t "x, p1(a) p2(b) p1(c)"
_parse combine r : t
display "[`r']"
local t "x, mcol(red) mcolor(blue)"
_parse combop r : t, option(MColor)
display "[`r']"
_parse combop r : t, option(MColor) rightmost
display "[`r']"
local t "x, mcolor(red blue ...)"
_parse factor r : t, option(MColor) to(mcolor(X))
display "[`r']"
_parse factordot r2 : r, n(4)
display "[`r2']"
local t "a b ..."
_parse expandarg r : t, option(o) n(5)
display "[`r']"
capture noisily _parse nosuch x
display _rc
capture noisily _parse expand a b c
display _rc
local t "(a if (x"
capture noisily _parse expand a b : t
display _rc
local t "(a) if x if y"
capture noisily _parse expand a b : t
display _rc
local t "(a), b , , c"
capture noisily _parse expand a b : t
display _rc
local t "x, p25(a)"
capture noisily _parse factor r : t, option(MColor)
display _rc
local t "x, mcolor(a ... b)"
capture noisily _parse factor r : t, option(MColor)
display _rc
local t "a ... b"
capture noisily _parse expandarg r : t, option(o) n(5)
display _rc
