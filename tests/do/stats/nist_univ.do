* NIST StRD univariate summary statistics through summarize, scored by
* the log relative error (LRE) against the certified values (written
* here by make_nist_univ.py from certified.json).  lre prints the LRE it
* saw and asserts the bound.
set more off
program define lre
    args name expr cert bound
    tempname e l
    scalar `e' = `expr'
    if `e' == `cert' scalar `l' = 15
    else scalar `l' = -log10(abs(`e' - `cert') / abs(`cert'))
    if `l' > 15 scalar `l' = 15
    display %-10s "`name'" " LRE " %5.1f `l'
    assert `l' >= `bound'
end

* PiDigits: n = 5000
insheet using nist_PiDigits.csv, comma clear double
quietly summarize x
assert r(N) == 5000
lre mean r(mean) 4.53480000000000 14
lre sd r(sd) 2.86733906028871 12.5

* Lottery: n = 218
insheet using nist_Lottery.csv, comma clear double
quietly summarize x
assert r(N) == 218
lre mean r(mean) 518.958715596330 14
lre sd r(sd) 291.699727470969 12.5

* Lew: n = 200
insheet using nist_Lew.csv, comma clear double
quietly summarize x
assert r(N) == 200
lre mean r(mean) -177.435000000000 14
lre sd r(sd) 277.332168044316 12.5

* Mavro: n = 50
insheet using nist_Mavro.csv, comma clear double
quietly summarize x
assert r(N) == 50
lre mean r(mean) 2.00185600000000 14
lre sd r(sd) 0.000429123454003053 12.5

* Michelso: n = 100
insheet using nist_Michelso.csv, comma clear double
quietly summarize x
assert r(N) == 100
lre mean r(mean) 299.852400000000 14
lre sd r(sd) 0.0790105478190518 12.5

* NumAcc1: n = 3
insheet using nist_NumAcc1.csv, comma clear double
quietly summarize x
assert r(N) == 3
lre mean r(mean) 10000002 14
lre sd r(sd) 1 12.5

* NumAcc2: n = 1001
insheet using nist_NumAcc2.csv, comma clear double
quietly summarize x
assert r(N) == 1001
lre mean r(mean) 1.2 14
lre sd r(sd) 0.1 12.5

* NumAcc3: n = 1001
insheet using nist_NumAcc3.csv, comma clear double
quietly summarize x
assert r(N) == 1001
lre mean r(mean) 1000000.2 14
lre sd r(sd) 0.1 9

* NumAcc4: n = 1001
insheet using nist_NumAcc4.csv, comma clear double
quietly summarize x
assert r(N) == 1001
lre mean r(mean) 10000000.2 14
lre sd r(sd) 0.1 8
