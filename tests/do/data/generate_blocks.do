* generate and replace over more observations than one block of evaluation:
* if/in selections, by-groups, promotion, float and integer targets, the
* running forms that keep the per-observation order; sums checked by hand.
set obs 1200
generate byte b = mod(_n, 50)
* 600 observations, 12 of them multiples of 50 (b stays 0): 588 changes, and
* 49*3 = 147 does not fit a byte
replace b = b*3 if _n > 600
generate double s = sum(b)
* 12 blocks of 0+1+...+49 = 1225, the second half tripled
assert s[_N] == 12*1225 + 3*12*1225
generate double h = _n if mod(_n, 2) == 0 in 5/1000
* missing: 204 outside 5/1000 and 498 odd ones inside
quietly count if h < .
assert r(N) == 498
replace s = sum(h)
assert s[_N] == 2*(500*501/2 - 3)
generate g = ceil(_n/300)
sort g
by g: generate k = _n*2 + _N
replace s = sum(k)
assert s[_N] == 4*(2*300*301/2 + 300*300)
* the variable being written read at the observation before: in order
generate double d = 1
replace d = d[_n-1] + 1 in 2/l
replace s = sum(d)
assert s[_N] == 1200*1201/2 & d[1200] == 1200
generate double r = sum(_n) + 0
assert r[1200] == 1200*1201/2
generate float f = 0.1
replace f = f*3
replace f = f
assert f == float(float(0.1)*3)
generate int i = _n*20
replace i = i + 1/0 in 1/700
quietly count if missing(i)
assert r(N) == 700
replace i = 5 in 1/3
* records out of their made order (after a sort): the block loops go through
* the index; w = 2*_n + neg = 3*_n - 1201 sums to 1200*1201/2
generate double neg = -_n
sort neg
generate double w = _n*2
replace w = w + neg
quietly summarize w
assert r(sum) == 1200*1201/2 & w[1] == -1198 & w[1200] == 2399
