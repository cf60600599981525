* The dynamic-panel engines on a 3-panel toy (times 1 to 4, lags 1, rows of
* Z_i at times 3 and 4) against sums worked by hand: GMM-style instruments
* y(1) at time 3, y(2) and y(1) at time 4, and x as a further instrument;
* time 4 of panel 3 is outside the sample.
set more off
drop _all
set obs 12
generate long id = ceil(_n/4)
generate long t = _n - 4*(id - 1)
generate byte touse = !(id == 3 & t == 4)
generate double y = .
generate double x = .
generate double e = .
generate double r = .
local yv 1 2 3 4 2 1 0 5 3 3 1 2
local xv 1 1 2 3 0 1 1 -1 2 0 4 5
local ev . . .5 -1 . . 2 1 . . -1 3
local rv . . 1 2 . . -1 .5 . . 2 7
forvalues i = 1/12 {
    foreach v in y x e r {
        local w : word `i' of ``v'v'
        quietly replace `v' = `w' in `i'
    }
}
local zi y y y
local ti 3 4 4
local lv 2 2 3
local ind x
local common zimat(Zi) zivars(zi) timac(ti) lvmac(lv) indmac(ind) touse(touse) ivar(id) tvar(t) imax(3) tmin(3) tmax(4) lags(1) zwords(3) indwords(1)
* Z_i by hand
matrix Z1 = (1, 0, 0, 2 \ 0, 2, 1, 3)
matrix Z2 = (2, 0, 0, 1 \ 0, 1, 2, -1)
matrix Z3 = (3, 0, 0, 4 \ 0, 0, 0, 0)

_xtzv e, zvname(ZV) `common'
matrix E = Z1'*(.5 \ -1) + Z2'*(2 \ 1) + Z3'*(-1 \ 0)
assert mreldif(ZV, E) == 0
matrix list ZV
capture matrix list Zi
display _rc

_xta2 e, a2name(A2) hzname(HZ) `common'
matrix g1 = (.5, -1)*Z1
matrix g2 = (2, 1)*Z2
matrix g3 = (-1, 3)*Z3
matrix E = g1'*g1 + g2'*g2 + g3'*g3
assert mreldif(A2, E) == 0
assert mreldif(HZ, g3) == 0

local wv x
_xtwhw e, zhname(ZH) wwname(WW) hwname(hw) wtname(wt) `common' wvmac(wv) wwords(1)
* panel 3 has one time in use: it adds v^2 = 1 to 1.75 + 3
display r(wHw) " " WW[1,1]
matrix H2 = (1, -.5 \ -.5, 1)
matrix E = Z1'*H2*(.5 \ -1) + Z2'*H2*(2 \ 1) + Z3[1,1...]'*(-1)
assert mreldif(ZH, E) == 0
capture matrix list hw
display _rc
* with res1(): each panel adds (sum v r)^2
_xtwhw e, zhname(ZH) wwname(WW) hwname(hw) wtname(wt) res1(r) `common' wvmac(wv) wwords(1)
display r(wHw)

_xtzw y, aname(A) zwname(ZW) zyname(ZY) hzname(hz) hztname(hzt) zitna(zit) `common' wvmac(wv) wwords(1)
matrix E = Z1'*(3 \ 4) + Z2'*(0 \ 5) + Z3'*(1 \ 0)
assert mreldif(ZY, E) == 0
matrix E = Z1'*(2 \ 3) + Z2'*(1 \ -1) + Z3'*(4 \ 0)
assert mreldif(ZW, E) == 0
matrix E = Z1'*H2*Z1 + Z2'*H2*Z2 + Z3[1,1...]'*Z3[1,1...]
assert mreldif(A, E) == 0
matrix list A
capture matrix list zit
display _rc

* failures
capture noisily _xtmkz anything at all
display _rc
capture noisily _xtarm
display _rc
local ti 3 4
capture noisily _xtzv e, zvname(ZV2) `common'
display _rc
capture matrix list ZV2
display _rc
local ti 3 4 x
capture noisily _xtzv e, zvname(ZV2) `common'
display _rc
local ti 3 4 4
* a lag reaching before the first observation is outside the panel
local lv 2 2 5
capture noisily _xtzv e, zvname(ZV2) `common'
display _rc
local lv 2 2 3
capture noisily _xtzv e, zvname(ZV2) zimat(Zi) zivars(zi) timac(ti) lvmac(lv) indmac(ind) touse(touse) ivar(id) tvar(t) imax(0) tmin(3) tmax(4) lags(1) zwords(3) indwords(1)
display _rc
capture noisily _xtzv e, zvname(ZV2) zimat(Zi) zivars(zi) timac(ti) lvmac(lv) indmac(ind) touse(y) ivar(id) tvar(t) imax(3) tmin(3) tmax(4) lags(1) zwords(3) indwords(1)
display _rc
capture noisily _xtzv e, zvname(ZV2) zimat(Zi) zivars(zi) timac(ti) lvmac(lv) indmac(ind) touse(touse) ivar(id) tvar(t) imax(4) tmin(3) tmax(4) lags(1) zwords(3) indwords(1)
display _rc
* more instruments than matsize
set matsize 10
local zi y y y y y y y y y y y
local ti 3 3 3 3 3 3 3 3 3 3 3
local lv 1 1 1 1 1 1 1 1 1 1 1
capture noisily _xtzv e, zvname(ZV2) zimat(Zi) zivars(zi) timac(ti) lvmac(lv) touse(touse) ivar(id) tvar(t) imax(3) tmin(3) tmax(4) lags(1) zwords(11)
display _rc
