* _pctile: the default, alternative and weighted definitions, nquantiles(),
* the checks of percentiles(), r(r#) and the _result() slots; on random
* samples the default definition equals R's quantile type 2 and altdef type
* 6 (stats_ref.R, pctile_ref.do), at points whose p/100 is exact in binary.
set more off
drop _all
set obs 10
gen x = _n
* 1 ... 10: p50 = (x5 + x6)/2, p25 = x3
_pctile x, p(25 50)
return list
* altdef: r = 5.5 -> 5.5; r = 2.75 -> 2.75; r = 0.55 -> x1
_pctile x, p(5 25 50) altdef
return list
_pctile x, nquantiles(4)
return list
display _result(1) " " _result(2) " " _result(3) " " _result(4)
_pctile x
return list
* equal neighbours are accepted; points out of range or descending are not
_pctile x, p(50 50)
capture noisily _pctile x, p(60 40)
display _rc
capture noisily _pctile x, p(0)
display _rc
capture noisily _pctile x, p(100)
display _rc
capture noisily _pctile x, p(50 .)
display _rc
capture noisily _pctile x, nquantiles(1)
display _rc
capture noisily _pctile x, nquantiles(1002)
display _rc
capture noisily _pctile x, p(50) nquantiles(4)
display _rc
capture noisily _pctile
display _rc
capture noisily _pctile x x
display _rc
capture noisily _pctile x [iw=x]
display _rc
capture noisily _pctile x [aw=x], altdef
display _rc
* 25 points: r(r1) ... r(r25); _result() holds the first 20
_pctile x, p(1(4)97)
display r(r25) " " _result(20) " " _result(1)
* weighted: 1, 2, 3 with weights 1, 1, 2 (W = 4)
drop _all
set obs 3
gen x = _n
gen w = cond(_n == 3, 2, 1)
_pctile x [fw=w], p(20 25 50 75)
return list
_pctile x [aw=w], p(20 25 50 75)
assert r(r1) == 1 & r(r2) == 1.5 & r(r3) == 2.5 & r(r4) == 3
_pctile x [pw=w], p(50)
assert r(r1) == 2.5
* no observations, or a string variable: the note, r() empty
_pctile x if x > 5
return list
gen str3 s = "a"
_pctile s
return list
* random samples against R
insheet using pctile_data.csv, comma clear double
quietly run pctile_ref.do
program define cmpq
    args var q type cond
    local alt = cond(`type' == 6, "altdef", "")
    _pctile `var' `cond', p(3.125 6.25 12.5 25 37.5 50 62.5 75 87.5 93.75 96.875) `alt'
    forvalues k = 1/11 {
        assert abs(r(r`k') - `q'[1, `k']) <= 1e-14 * max(1, abs(`q'[1, `k']))
    }
end
cmpq a q2a 2
cmpq a q6a 6
cmpq b q2b 2
cmpq b q6b 6
cmpq a q2a10 2 "in 1/10"
cmpq a q6a10 6 "in 1/10"
cmpq a q2a23 2 "in 1/23"
cmpq a q6a23 6 "in 1/23"
