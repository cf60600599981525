* derived sersets against reference values computed with R
* (derived_reference.R wrote derived_reference.do)
run derived_reference.do
program checkpairs
    args prefix n
    assert _N == `n'
    forvalues i = 1/`n' {
        assert reldif(y[`i'], ${`prefix'_y`i'}) < 1e-6
        assert reldif(x[`i'], ${`prefix'_x`i'}) < 1e-6
    }
end
program checkmedian
    args prefix
    assert _N == 1
    assert reldif(y[1], ${`prefix'1}) < 1e-6
    assert reldif(x[1], ${`prefix'2}) < 1e-6
end
* the natural cubic spline: 3 intervals of 1 + 3 points, and the last knot
input y x
2 1
3 2
1 4
5 7
end
serset create y x
serset create_cspline y x, n(3)
return list
local t : serset type y
local f : serset format x
di "`t' `f'"
serset use, clear
format y x %10.7f
list
checkpairs cs 13
* a knot whose x is not above the one before is left out
drop _all
input y x
2 1
1 4
3 2
9 4
5 7
. 8
end
serset create y x, omitnothing
serset create_cspline y x, n(2)
di r(N)
serset use, clear
checkpairs cs3 7
* two knots are the result themselves
drop _all
input y x
4 1
6 3
end
serset create y x
serset create_cspline y x
di r(N)
serset use, clear
list
* limits
serset create y x
capture noisily serset create_cspline y x, n(301)
di _rc
capture noisily serset create_cspline y
di _rc
capture noisily serset create_cspline y x nothere
di _rc
set obs 201
replace x = _n
serset create y x
capture noisily serset create_cspline y x
di _rc
* medians of x bands
drop _all
input y x w
5 1 1
3 2 2
8 3 1
1 4 3
9 5 1
2 6 1
7 7 2
4 8 1
6 9 4
10 10 1
12 11 1
11 12 2
. 13 1
14 . 1
15 14 0
16 15 .
end
serset create y x w, omitnothing
local src = r(id)
serset create_xmedians y x, bands(1)
return list
serset use, clear
checkmedian md_all_
serset `src'
serset create_xmedians y x w, bands(1)
serset use, clear
checkmedian md_w_
serset `src'
serset create_xmedians y x w, bands(3) xmin(0) xmax(12)
di r(N)
serset use, clear
list
forvalues b = 1/3 {
    assert reldif(y[`b'], ${md_b`b'_1}) < 1e-6
    assert reldif(x[`b'], ${md_b`b'_2}) < 1e-6
}
* xmin equal to xmax: one band
serset `src'
serset create_xmedians y x w, xmin(5) xmax(5)
di r(N)
serset use, clear
checkmedian md_w_
* logarithms: values of 0 or less have none and are left out; a lowest x
* band bound of 0 or less gives no bands at all
drop _all
input y x
1 -1
2 0
4 1
8 10
-3 50
16 100
end
serset create y x
local src = r(id)
serset create_xmedians y x, bands(1) logx logy
di r(N)
serset `src'
serset create_xmedians y x, bands(1) logx logy xmin(1)
serset use, clear
di exp(y) " " exp(x)
serset `src'
capture noisily serset create_xmedians y x, bands(0)
di _rc
capture noisily serset create_xmedians y x, bands(1.5)
di _rc
capture noisily serset create_xmedians y
di _rc
serset create_xmedians y x, xmin(.) xmax(.) bands(2)
di r(N)
