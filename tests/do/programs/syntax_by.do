* A program that runs under by refuses an `in' range in its arguments, as the
* built-in commands do; without by the range is read as before.
set obs 6
generate g = cond(_n <= 3, 1, 2)
generate x = _n
sort g
program define p1, byable(recall)
    syntax varname [in]
    display "`varlist' `in'"
end
program define p2, byable(onecall)
    syntax varname [in]
    display "`varlist' `in'"
end
capture noisily by g: p1 x in 1/3
display _rc
capture noisily by g: summarize x in 1/3
display _rc
capture noisily by g: p2 x in 2/3
display _rc
by g: p1 x
p1 x in 1/3
p2 x in 2/3
* A program that the by-program calls is not under by itself.
program define byhelper
    syntax varname [in]
    display "byhelper: `varlist' `in'"
end
program define p3, byable(recall)
    syntax varname
    byhelper `varlist' in 1/2
end
by g: p3 x
