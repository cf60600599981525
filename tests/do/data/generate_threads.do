* generate and replace over enough observations for pieces on worker threads:
* every numeric storage type, missing values, if/in, promotion early and late
* in the run, nopromote, records out of their made order and by-groups; the
* counts and values checked against closed forms.
set memory 16m
set obs 100000
generate double x = _n
* x/4 = 1..100 at every fourth of the first 400 observations
generate byte b = x/4 if mod(_n, 4) == 0 & _n <= 400
quietly summarize b
assert r(N) == 100 & r(sum) == 100*101/2
* -29999..30000 inside 20001/80000
generate int i = x - 50000 in 20001/80000
quietly summarize i
assert r(N) == 60000 & r(sum) == 30000
generate float f = x/8
replace f = f*2 if mod(_n, 2)
assert f == cond(mod(_n, 2), x/4, x/8)
* 1e10 does not fit a long: promoted at observation 90000
generate long l = 0
replace l = cond(_n == 90000, 1e10, x)
assert l == cond(_n == 90000, 1e10, x)
* promoted at the first observation of the range; the missing ones and 0 stay
replace i = i*1000
assert i == (x - 50000)*1000 if inrange(_n, 20001, 80000)
quietly count if missing(i)
assert r(N) == 40000
* 11..100 times 10 do not fit a byte: 90 to missing
replace b = b*10, nopromote
quietly summarize b
assert r(N) == 10 & r(sum) == 10*11/2*10
replace x = x*2 in 5/99996
assert x == cond(inrange(_n, 5, 99996), 2*_n, _n)
* records out of their made order: x + neg is 0 at the 8 ends
generate double neg = -_n
sort neg
replace x = x + neg if x > 0
quietly count if x == 0
assert r(N) == 8
assert x == cond(inrange(-neg, 5, 99996), -neg, 0)
generate byte g = -neg > 40000
sort g neg
by g: replace x = _N - _n
assert x == cond(g, 60000 - (_n - 40000), 40000 - _n)
