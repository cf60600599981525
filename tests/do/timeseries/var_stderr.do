* _varfstd, _fevdstd and _sfevdstd on 2-equation toys against the same
* sums written in R matrix algebra (var_stderr_ref.R); failures leave no
* scratch matrix behind.
set more off
quietly run var_stderr_ref.do
drop _all
set obs 6
generate double x = .
generate byte touse = .
local i 1
foreach v of global vx {
    quietly replace x = `v' in `i'
    local ++i
}
local i 1
foreach v of global vtouse {
    quietly replace touse = `v' in `i'
    local ++i
}
matrix OMh = (9, 9 \ 9, 9)
_varfstd x, qt(Qt) zt(zt) btp(vB) theta(vT) omh(OMh) v2(vV) tempa(ta) tempb(tb) tempc(tc) work(wk) touse(touse) constant(1) step(2) eqs(2) vcols(4)
assert mreldif(OMh, r_omh) < 1e-12
* the last observation never enters: changing it changes nothing
quietly replace x = 1000 in 6
_varfstd x, qt(Qt) zt(zt) btp(vB) theta(vT) omh(OMh) v2(vV) tempa(ta) tempb(tb) tempc(tc) work(wk) touse(touse) constant(1) step(2) eqs(2) vcols(4)
assert mreldif(OMh, r_omh) < 1e-12
* the scratch matrices are gone
capture matrix list Qt
display _rc
capture matrix list wk
display _rc
* a missing option and a Theta of the wrong shape
capture noisily _varfstd x, qt(Qt) zt(zt) btp(vB) theta(vT) omh(OMh) v2(vV) tempa(ta) tempb(tb) tempc(tc) work(wk) touse(touse) constant(1) step(2) eqs(2)
display _rc
capture noisily _varfstd x, qt(Qt) zt(zt) btp(vB) theta(vT) omh(OMh) v2(vV) tempa(ta) tempb(tb) tempc(tc) work(wk) touse(touse) constant(1) step(2) eqs(2) vcols(6)
display _rc
capture matrix list ta
display _rc

* _fevdstd, once per horizon
matrix fe1 = (1, 0)
matrix fe2 = (0, 1)
matrix mse = J(2, 1, 0)
matrix oms = (0, 0 \ 0, 0)
matrix omb = (0, 0 \ 0, 0)
matrix ome = (0, 0 \ 0, 0)
forvalues j = 1/2 {
    matrix fz3`j' = J(1, 3, 0)
    matrix fz6`j' = J(1, 3, 0)
}
local names zp2a(a1) zp2(a2) et(fe) ftempa(a3) sigu(fSu) mse(mse) z3(fz3) gname(fG) k2p(3) ftempb(a4) ftempc(a5) ftempd(a6) ksum(3) dname(fD) z6(fz6) worka(a7) theta(fT) omegas(oms) omegab(omb) z1name(a8) z4name(a9) zp0name(a10) pname(fP) ftempe(a11) ftempf(a12) ftempg(a13) hname(fH) littled(a14) dbar(a15) v2(fV2) sigsig(fSs) workb(a16) workc(a17) eqs(2)
_fevdstd, `names' phi(fPhi) omegaerr(ome) im1(0)
_fevdstd, `names' phi(fPhi) omegaerr(ome) im1(1)
assert mreldif(mse, r_mse) < 1e-12
assert mreldif(oms, r_oms) < 1e-12
assert mreldif(omb, r_omb) < 1e-12
assert mreldif(ome, r_ome) < 1e-12
assert mreldif(fz31, r_z3_1) < 1e-12
assert mreldif(fz32, r_z3_2) < 1e-12
assert mreldif(fz61, r_z6_1) < 1e-12
assert mreldif(fz62, r_z6_2) < 1e-12
capture matrix list a10
display _rc
* an MSE of zero, and a symmetric omegaerr()
matrix fPhiZ0 = J(2, 2, 0)
matrix mse = J(2, 1, 0)
capture noisily _fevdstd, `names' phi(fPhiZ) omegaerr(ome) im1(0)
display _rc
matrix omeS = I(2)
matrix mse = J(2, 1, 0)
capture noisily _fevdstd, `names' phi(fPhi) omegaerr(omeS) im1(0)
display _rc
capture matrix list a1
display _rc

* _sfevdstd
matrix sres = (7, 7 \ 7, 7)
_sfevdstd, stdsfevdm(sres) biga(sA) svari(sSI) svarmid(b1) tempa(b2) bigj(sJ) tempb(b3) v2(sV2) svarg(sG) tempc(b4) svarq4j(b5) svarsighb(b6) svarq4i(b7) svarsig0(sS0) svarz(sZ) tempd(b8) tempe(b9) worka(b10) workb(b11) workc(b12) eqs(2) im1(1)
assert mreldif(sres, r_sfevd) < 1e-12
capture matrix list b7
display _rc
capture noisily _sfevdstd, stdsfevdm(sres) biga(sA) svari(sSI) svarmid(b1) tempa(b2) bigj(sJ) tempb(b3) v2(sV2) svarg(sG) tempc(b4) svarq4j(b5) svarsighb(b6) svarq4i(b7) svarsig0(sS0) svarz(nosuch) tempd(b8) tempe(b9) worka(b10) workb(b11) workc(b12) eqs(2) im1(1)
display _rc
capture noisily _sfevdstd, stdsfevdm(sres) biga(sA) svari(sSI) eqs(2) im1(1)
display _rc
