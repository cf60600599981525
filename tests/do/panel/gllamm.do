* The gllamm support engines.  _gllamm_fl: means and log densities against
* R (gllamm_ref.R) over a table of family x link pairs, then hand values:
* overflow, the gamma floor, composite links, family and link indicators.
* _gllamm_ord: two ordinal links by hand.  _gllamm_lnu: accumulation,
* rescaling, overflow and the macro checks.
set more off
quietly run gllamm_ref.do
insheet using gllamm.csv, comma clear double
generate double lnf = .
generate double mu = .
forvalues k = 1/$ncases {
    _gllamm_fl lnf mu, y(${y`k'}) xb(${x`k'}) zu(zu) family(${f`k'}) link(${l`k'}) denom(denom) st(st)
    assert reldif(mu, mu`k') < 1e-12
    assert reldif(lnf, lnf`k') < 1e-12
    display "`k' ${f`k'} ${l`k'}: ok"
}

* hand values on four observations
drop _all
set obs 4
generate double y = _n - 1
generate double xb = cond(_n == 1, -800, .5)
generate double zu = 0
generate double n = 2
generate double st = 1
generate double lnf = 99
generate double mu = .
* logit at eta = -800: the mean is missing and the binomial gives -100
_gllamm_fl lnf mu in 1, y(y) xb(xb) zu(zu) family(binom) link(logit) denom(n)
display mu[1] " " lnf[1]
* binomial with N = 1, y = 1, mu = .25: ln .25 without the lnGamma terms
quietly replace n = 1
quietly replace xb = logit(.25) in 2
_gllamm_fl lnf mu in 2, y(y) xb(xb) zu(zu) family(binom) link(logit) denom(n)
assert reldif(lnf[2], ln(.25)) < 1e-14
* gamma: a negative mean becomes .0001
quietly replace xb = -2 in 3
_gllamm_fl lnf mu in 3, y(y) xb(xb) zu(zu) family(gamma) link(ident) st(st)
display mu[3]
* two links without lv(): the second one's mean stays
_gllamm_fl lnf mu in 4, y(y) xb(xb) zu(zu) family(poiss) link(log ident)
display mu[4]
* family and link indicators
generate double fv = cond(_n <= 2, 1, 2)
generate double lv = cond(_n <= 2, 7, 9)
matrix oth = (7, 9)
quietly replace xb = .5
quietly replace y = _n
quietly replace n = 5
_gllamm_fl lnf mu, y(y) xb(xb) zu(zu) family(binom poiss) link(logit log) fv(fv) lv(lv) oth(oth) denom(n)
assert reldif(mu[1], invlogit(.5)) < 1e-15 & reldif(mu[4], exp(.5)) < 1e-15
assert reldif(lnf[2], lnfactorial(5) - lnfactorial(2) - lnfactorial(3) + 2*ln(invlogit(.5)) + 3*ln(1 - invlogit(.5))) < 1e-12
assert reldif(lnf[3], 3*.5 - exp(.5) - lnfactorial(3)) < 1e-12
* a composite link: components 1 and 2, clusters of two observations
generate id = ceil(_n/2)
generate double ind = 1 in 1
quietly replace ind = 2 in 2
quietly replace ind = 1 in 3
quietly replace ind = 0 in 4
generate double w1 = cond(_n == 3, 0, cond(_n == 4, 2, 1))
generate double w2 = cond(_n <= 2, .5, 1)
quietly replace xb = .2 in 1
quietly replace xb = .3 in 2
quietly replace xb = .5 in 3
quietly replace xb = .4 in 4
quietly replace lnf = 99
global HG_ind ind
global HG_co1 w1
global HG_co2 w2
_gllamm_fl lnf mu, y(y) xb(xb) zu(zu) family(poiss) link(ident) comp(2) cluster(id)
* mu: .2 + .3 on 1, (.2 + .3)/2 on 2, 2(.4) on 3, none on 4
list mu lnf, noobs
assert reldif(lnf[1], 1*ln(.5) - .5) < 1e-14
assert reldif(lnf[3], 3*ln(.8) - .8 - lnfactorial(3)) < 1e-14
global HG_co2
capture noisily _gllamm_fl lnf mu, y(y) xb(xb) zu(zu) family(poiss) link(ident) comp(2) cluster(id)
display
display _rc
* checks
capture noisily _gllamm_fl lnf mu, xb(xb) zu(zu) family(poiss) link(log)
display _rc
capture noisily _gllamm_fl lnf mu, y(y) xb(xb) zu(zu) family(poiss) link(log) lv(lv)
display _rc
capture noisily _gllamm_fl lnf mu, y(y) xb(xb) zu(zu) family(poiss) link(sprobit)
display _rc
capture noisily _gllamm_fl lnf mu, y(y) xb(xb) zu(zu) family(binom) link(logit)
display _rc
capture noisily _gllamm_fl lnf mu, y(y) xb(xb) zu(zu) family(gauss) link(ident)
display _rc
matrix oth1 = (7)
capture noisily _gllamm_fl lnf mu, y(y) xb(xb) zu(zu) family(poiss) link(log ident) lv(lv) oth(oth1)
display _rc
capture noisily _gllamm_fl lnf mu, y(y) xb(xb) zu(zu) family(poiss) link(logg)
display _rc
capture noisily _gllamm_fl lnf mu, y(y) xb(xb) zu(zu) family(poisson) link(log)
display _rc
capture noisily _gllamm_fl lnf, y(y) xb(xb) zu(zu) family(poiss) link(log)
display _rc

* _gllamm_ord: link 1 (ologit, categories 1 2 3, cut points k1 k2) on the
* first three observations, link 2 (oprobit, categories 0 1, cut point k3,
* the fourth xb() variable) on the others
drop _all
set obs 6
generate double y = cond(_n <= 3, _n, _n - 4)
quietly replace y = 5 in 6
generate double nu = .3
generate double k1 = -.5
generate double k2 = .7
generate double k3 = .2
generate double zu = .1
generate double lv = cond(_n <= 3, 1, 2)
generate double lnf = .
matrix olog = (1, 2)
matrix nresp = (3, 2)
matrix resp = (1, 0 \ 2, 1 \ 3, 9)
_gllamm_ord lnf, y(y) xb(nu k1 k2 k3) zu(zu) lv(lv) nlog(2) link(ologit oprobit) olog(olog) nresp(nresp) resp(resp)
assert reldif(lnf[1], ln(1 - invlogit(.4 + .5))) < 1e-14
assert reldif(lnf[2], ln(invlogit(.4 + .5) - invlogit(.4 - .7))) < 1e-14
assert reldif(lnf[3], ln(invlogit(.4 - .7))) < 1e-14
assert reldif(lnf[4], ln(1 - normal(.4 - .2))) < 1e-14
assert reldif(lnf[5], ln(normal(.4 - .2))) < 1e-14
display lnf[6]
* a negative probability difference gives -100 (without lv(): on every
* observation; with it, on those of the last link only)
quietly replace lnf = .
_gllamm_ord lnf in 1/3, y(y) xb(nu k2 k1 k3) zu(zu) nlog(1) link(ologit) olog(olog) nresp(nresp) resp(resp)
display lnf[2]
capture noisily _gllamm_ord lnf, y(y) xb(nu k1 k2) zu(zu) lv(lv) nlog(2) link(ologit oprobit) olog(olog) nresp(nresp) resp(resp)
display _rc
capture noisily _gllamm_ord lnf, y(y) xb(nu k1 k2 k3) zu(zu) lv(lv) nlog(2) link(ologit) olog(olog) nresp(nresp) resp(resp)
display _rc
matrix resp2 = (1, 0 \ 2, 1)
capture noisily _gllamm_ord lnf, y(y) xb(nu k1 k2 k3) zu(zu) lv(lv) nlog(2) link(ologit oprobit) olog(olog) nresp(nresp) resp(resp2)
display _rc
matrix nresp3 = (3, -40)
capture noisily _gllamm_ord lnf, y(y) xb(nu k1 k2 k3) zu(zu) lv(lv) nlog(2) link(ologit oprobit) olog(olog) nresp(nresp3) resp(resp)
display _rc
capture noisily _gllamm_ord lnf, y(y) xb(nu k1 k2 k3) zu(zu) lv(lv) nlog(2) link(ologit soprobit) olog(olog) nresp(nresp) resp(resp)
display _rc
capture noisily _gllamm_ord lnf, y(y) xb(nu k1 k2 k3) zu(zu) link(ologit oprobit) olog(olog) nresp(nresp) resp(resp)
display _rc

* _gllamm_lnu at level 2: units of level 2 are clusters of two observations
drop _all
set obs 4
generate obs = _n
generate clus = ceil(_n/2)
foreach v in lintlv lintprv lprodlv lfaclv lfacprv extra {
    generate double `v' = 0
}
matrix M_nrfc = (0, 1 \ 0, 1)
matrix M_ip = (2, 1)
matrix M_nip = (0, 0 \ 1, 1)
matrix M_zps1 = (-.5, -1.5, -2.5)
global HG_lzpr lzprobf
global HG_adapt 0
scalar lnf = 0
quietly replace lintprv = -_n
local opts lintlv(lintlv) lintprv(lintprv) lprodlv(lprodlv) lfaclv(lfaclv) lfacprv(lfacprv) extra(extra) lnf(lnf) prvsort(obs) sortlst(clus) what(0)
_gllamm_lnu, levno(2) `opts' first(1)
list lprodlv lfaclv lintlv extra, noobs
* the next point with t = 600 on the first cluster: lfaclv drops by 100
quietly replace lintprv = 300 in 1
quietly replace lintprv = 297 in 2
_gllamm_lnu, levno(2) `opts' first(0)
display lfaclv[2] " " extra[2] " " reldif(lintlv[2], exp(-100) + exp(500)) < 1e-14
* M_np with a positive entry: the log weight comes from HG_p12, absent here
matrix M_np = (1, 1)
capture noisily _gllamm_lnu, levno(2) `opts' first(0)
display
display _rc
matrix drop M_np
* level 3 with a level-2 sum of zero: overflow, lnf missing, no error
capture noisily _gllamm_lnu, levno(3) `opts' first(0)
display
display _rc " " lnf
* the program of HG_lzpr, the macros
global HG_lzpr lzprobx
capture noisily _gllamm_lnu, levno(2) `opts' first(0)
display _rc
global HG_lzpr lzprobf_with_a_name_far_longer_than_any_name
capture noisily _gllamm_lnu, levno(2) `opts' first(0)
display _rc
global HG_lzpr
capture noisily _gllamm_lnu, levno(2) `opts' first(0)
display _rc
global HG_lzpr lzprobf
global HG_adapt yes
capture noisily _gllamm_lnu, levno(2) `opts' first(0)
display _rc
global HG_adapt 0
matrix M_nip = (0, 0 \ ., 1)
capture noisily _gllamm_lnu, levno(2) `opts' first(0)
display _rc
capture noisily _gllamm_lnu, `opts' first(0)
display _rc
