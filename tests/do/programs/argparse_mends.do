* syntax: an integer option with an unreadable value is refused, also when
* * would collect the options left over
program opt_star
    syntax [, Num(integer 3) Scale(real 1) *]
    display "num=`num' scale=`scale' options=`options'"
end
program opt_plain
    syntax [, Num(integer 3)]
    display "num=`num'"
end
opt_star, num(4) other(x)
opt_star
capture noisily opt_star, num(2.5)
display "rc=" _rc
capture noisily opt_star, scale(abc) other
display "rc=" _rc
capture noisily opt_plain, num(2.5)
display "rc=" _rc
* foreach over a list of new names expands ranges
foreach v of newlist n1-n3 extra {
    display "`v'"
}
set obs 5
generate t = _n
generate x = _n * _n
* tsrevar: the variable stays until the level that made it ends, and a
* second L.x reuses it
sort t
char _dta[_TStvar] t
program ts_twice
    tsrevar L.x
    local first `r(varlist)'
    tsrevar L.x D.x x
    display "`first' | `r(varlist)'"
    list `first' in 1/3, noobs
end
ts_twice
describe, short
* a sortpreserve program whose sort variable went ends with 196
sort x
program keep_order, sortpreserve
    sort t
    drop x
end
capture noisily keep_order
display "rc=" _rc
describe, short
