* fdause and fdadescribe of a file written by another program
fdadescribe sasfmts
capture noisily fdause sasfmts
di _rc
fdause sasfmts, novallabels
describe
list t d l
di length(wide[1])
capture noisily fdause nosuchfile, clear
di _rc
capture noisily fdause sasfmts, clear member(other)
di _rc
capture noisily fdause sasfmts, clear member(muchtoolong)
di _rc
