* matrix accum, vecaccum, glsaccum and opaccum: moments worked by hand,
* names, weights, r() results, the sample rules and every refusal; and
* Longley's centred cross-products against R (longley_ref.do).
set obs 5
generate x = _n
generate y = _n^2
generate w = cond(_n<3,1,2)
generate g = cond(_n<3,1,2)
matrix accum A = x
matrix list A
display r(N) " " _result(1)
matrix accum A = x y, noconstant means(m)
matrix list A
matrix list m
matrix accum A = x y, deviations means(m)
matrix list A
matrix list m
* weights: frequency and sampling weights count, analytic weights rescale
matrix accum A = x [fw=w]
matrix list A
matrix accum A = x [pw=w]
matrix list A
matrix accum A = x [w=w]
matrix list A
matrix accum A = x [iw=w], noconstant
matrix list A
capture noisily matrix accum A = x [fw=x/2]
display _rc
* time-series operators name the rows and columns
char _dta[_TStvar] x
sort x
matrix accum L = y L.y
matrix list L
* the sample
replace y = . in 2
matrix accum A = y if x > 1
matrix list A
capture noisily matrix accum A = x if x > 9
display _rc
capture noisily matrix accum A = x if x == 3
display _rc
matrix accum A = x [iw=w] if x > 9
matrix list A
display r(N)
capture noisily matrix accum A = x [iw=w] if x > 9, deviations
display _rc
replace y = _n^2 in 2
* refusals leave the target alone
capture noisily matrix accum A = , noconstant
display _rc
capture noisily matrix accum A x
display _rc
capture noisily matrix accum _pi = x
display _rc
capture noisily matrix accum A = x, means(_b)
display _rc
capture noisily matrix accum A = x, bogus
display _rc
generate s = "a"
capture noisily matrix accum A = s
display _rc
matrix list A
matrix dir

* vecaccum
matrix vecaccum a = y x
matrix list a
display r(N) " " r(sum_w) " " _result(2)
matrix vecaccum a = y x [aw=w]
matrix list a
display r(N) " " r(sum_w)
matrix vecaccum a = y x [fw=w], noconstant
matrix list a
display r(N) " " r(sum_w)
capture noisily matrix vecaccum a = y, noconstant
display _rc
capture noisily matrix vecaccum a =
display _rc

* opaccum: sum over groups of X'ee'X; one observation per group
sort g
matrix opaccum O = x, group(g) opvar(y)
matrix list O
display r(N)
sort x
matrix opaccum O1 = x, group(x) opvar(y)
matrix list O1
matrix accum E = x [iw=y^2]
display mreldif(O1, E)
sort g
capture noisily matrix opaccum O = x, group(g)
display _rc
capture noisily matrix opaccum O = x, opvar(y)
display _rc
capture noisily matrix opaccum O = x, group(y) opvar(y)
display _rc
capture noisily matrix opaccum O = x [fw=w], group(g) opvar(y)
display _rc

* glsaccum: W_g picked by row(); rows beyond W use its last row or column
matrix W = (1,0.5\0.5,2)
matrix glsaccum G = x, group(g) glsmat(W) row(x)
matrix list G
display r(N) " " _result(2)
generate r0 = cond(_n<3,_n,.)
matrix glsaccum G0 = x, group(g) glsmat(W) row(r0)
display mreldif(G, G0)
matrix glsaccum G = x [fw=w], group(g) glsmat(W) row(x)
matrix list G
display r(N) " " r(sum_w)
generate str8 wn = cond(g==1,"W","I2")
matrix I2 = I(2)
matrix glsaccum G = x, group(g) glsmat(wn) row(x)
matrix list G
capture noisily matrix glsaccum G = x, group(g) row(x)
display _rc
capture noisily matrix glsaccum G = x, group(g) glsmat(W)
display _rc
capture noisily matrix glsaccum G = x, glsmat(W) row(x)
display _rc
capture noisily matrix glsaccum G = x, group(y) glsmat(W) row(x)
display _rc
matrix N = (1,2\3,4)
capture noisily matrix glsaccum G = x, group(g) glsmat(N) row(x)
display _rc
capture noisily matrix glsaccum G = x, group(g) glsmat(nosuch) row(x)
display _rc
capture noisily matrix glsaccum G = x, group(g) glsmat(x) row(x)
display _rc
replace wn = "nosuch" in 3
capture noisily matrix glsaccum G = x, group(g) glsmat(wn) row(x)
display _rc
matrix dir

* Longley: the centred cross-products equal R's to 1e-12 of the diagonal
drop _all
run longley_ref.do
set obs 16
local names y x1 x2 x3 x4 x5 x6
forvalues j = 1/7 {
    local v : word `j' of `names'
    generate double `v' = el(LONGLEY, _n, `j')
}
matrix accum D = y x1-x6, deviations
scalar worst = 0
scalar top = 0
forvalues i = 1/7 {
    scalar top = max(top, el(REFDEV,`i',`i'))
}
forvalues i = 1/7 {
    scalar worst = max(worst, abs(el(D,8,`i') - el(REFSUM,1,`i')) / abs(el(REFSUM,1,`i')))
    forvalues j = 1/7 {
        scalar worst = max(worst, abs(el(D,`i',`j') - el(REFDEV,`i',`j')) / top)
    }
}
display el(D,8,8) " " (worst < 1e-12)
