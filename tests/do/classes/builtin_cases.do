* The built-in classes grid, null and style, class try, and the hooks of
* the profiler and the file command
.g = .grid.new
.g.Declare double mina = 2
.g.Declare double maxa = 5
.g._shift_at `.g.objkey' a 3
display "`.g.mina' `.g.maxa'"
.g.mina = 3
.g._shift_at `.g.objkey' a 3
display "`.g.mina' `.g.maxa'"
.g._shift_at `.g.objkey' b 3
.g._shift_at `.g.objkey' a
.g._shift_at `.g.objkey' a x
.n = .null.new
display "`.n.classname'"
class try
display "`.x.a'"
class inspect class x
* the style class: no scheme yet
.m0 = .mystyle.new
.m0.setstyle, style(small)
display "`.m0.size'"
.s = .myscheme.new
global SCHEME `.s.objkey'
set curscm `.s.objkey'
.m = .mystyle.new
.m.setstyle, style(small)
display "`.m.size' `.m.styledex'"
.m.setstyle, style(nosuch)
display "`.m.size' `.m.styledex'"
.m.setstyle
.m._restyle 5
.m._restyle x
.m._reset_attrib
display "[`.m.snm']"
* the profiler
program define profiled
    display "in profiled"
end
set profiling on
profiled
profiled
set profiling off
display `.__profile.profiled.Pprofiled.n'
* file classwrite
tempname f
file open `f' using written.txt, write replace
.text = "written by classwrite"
file classwrite `f' .text
file classwrite `f' .m.size
file classwrite `f' .nosuch
file classwrite `f' .text extra
file close `f'
file open `f' using written.txt, read
file read `f' line
display "`line'"
file close `f'
