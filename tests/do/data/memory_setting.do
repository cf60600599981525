* The same data and the same commands under a small data area, whose records
* are packed close, and a large one, whose partition is wide: every result
* the same to the last bit.  The data grow a variable at a time with the
* observations in place (the records move as the record widens), take a
* string and a dropped variable, and are sorted out of their made order;
* a few results are checked against closed forms as well.
program define mkdata
    set obs 30000
    generate double x = _n/4
    generate int g = mod(_n, 7)
    generate double y = mod(_n*7919, 30011)
    generate str9 s = "s" + string(mod(_n, 5))
    generate byte gone = 1
    generate float f = mod(_n, 13) + 0.1
    drop gone
    generate long k = mod(_n*31, 1009) - 500
    replace x = . if mod(_n, 1000) == 0
    forvalues j = 1/12 {
        generate double p`j' = `j' + _n
    }
    sort s y
end
program define results
    args p
    quietly summarize x
    scalar `p'1 = r(N)
    scalar `p'2 = r(mean)
    scalar `p'3 = r(Var)
    scalar `p'4 = r(min)
    scalar `p'5 = r(max)
    quietly summarize x if g==3
    scalar `p'6 = r(N)
    scalar `p'7 = r(mean)
    scalar `p'8 = r(Var)
    quietly summarize y if !missing(x) & g==3, meanonly
    scalar `p'9 = r(sum)
    quietly summarize f if x<. & y>15000 | k<0
    scalar `p'10 = r(sum)
    scalar `p'11 = r(Var)
    quietly summarize p12 in 1/5000 if x<2000
    scalar `p'12 = r(N)
    scalar `p'13 = r(mean)
    quietly tabulate g
    scalar `p'14 = r(N)
    scalar `p'15 = r(r)
    quietly tabulate g if y<12000
    scalar `p'16 = r(N)
    quietly tabulate s g, chi2
    scalar `p'17 = r(N)
    scalar `p'18 = r(chi2)
    quietly count if y<y[_n-1]
    scalar `p'19 = r(N)
    quietly count if !missing(x) & g==3
    scalar `p'20 = r(N)
    quietly count in 1/5000 if y<15000
    scalar `p'21 = r(N)
    quietly count if x<x[_n-1]
    scalar `p'22 = r(N)
end
set memory 4m
mkdata
quietly memory
display r(w_cur) " " r(width) " " r(k)
results small
tabulate g
summarize x y f k p12
drop _all
set memory 160m
mkdata
* the partition as wide as the area allows, as it reports it
quietly memory
display r(w_cur) " " r(width) " " r(k)
results large
tabulate g
summarize x y f k p12
forvalues j = 1/22 {
    assert small`j' == large`j'
}
* closed forms: 30000 = 7*4285 + 5; x = _n/4 but for every thousandth
display large1 " " large6 " " large14 " " large15 " " large20
assert large1 == 29970 & large6 == 4282 & large20 == 4282
assert large4 == 0.25 & large5 == 7499.75
