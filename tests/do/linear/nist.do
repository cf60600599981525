* NIST StRD linear least squares through regress, scored by the log
* relative error (LRE) against the certified values (written here by
* make_nist.py from certified.json).  lre prints the LRE it saw and
* asserts the bound; a certified 0 is scored by the absolute error.
set more off
program define lre
    args name expr cert bound
    tempname e l
    scalar `e' = `expr'
    if `e' == `cert' scalar `l' = 15
    else if `cert' == 0 scalar `l' = -log10(abs(`e'))
    else scalar `l' = -log10(abs(`e' - `cert') / abs(`cert'))
    if `l' > 15 scalar `l' = 15
    display %-10s "`name'" " LRE " %5.1f `l'
    if "`bound'" != "" assert `l' >= `bound'
end

* Norris: y = B0 + B1*x + e
insheet using nist_Norris.csv, comma clear double
quietly regress y x
assert e(N) == 36 & e(df_m) == 1 & e(df_r) == 34
lre B0 _b[_cons] -0.262323073774029 10.5
lre B1 _b[x] 1.00211681802045 10.5
lre sd(B0) _se[_cons] 0.232818234301152 10.5
lre sd(B1) _se[x] 0.429796848199937E-03 10.5
lre resid_sd e(rmse) 0.884796396144373 10.5
lre r2 e(r2) 0.999993745883712 10.5
lre ss_reg e(mss) 4255954.13232369 10.5
lre ms_reg e(mss)/e(df_m) 4255954.13232369 10.5
lre ss_res e(rss) 26.6173985294224 10.5
lre ms_res e(rss)/e(df_r) 0.782864662630069 10.5
lre F e(F) 5436385.54079785 10.5

* Pontius: y = B0 + B1*x + B2*(x**2) + e
insheet using nist_Pontius.csv, comma clear double
gen double x2 = x^2
quietly regress y x x2
assert e(N) == 40 & e(df_m) == 2 & e(df_r) == 37
lre B0 _b[_cons] 0.673565789473684E-03 10.5
lre B1 _b[x] 0.732059160401003E-06 10.5
lre B2 _b[x2] -0.316081871345029E-14 10.5
lre sd(B0) _se[_cons] 0.107938612033077E-03 10.5
lre sd(B1) _se[x] 0.157817399981659E-09 10.5
lre sd(B2) _se[x2] 0.486652849992036E-16 10.5
lre resid_sd e(rmse) 0.205177424076185E-03 10.5
lre r2 e(r2) 0.999999900178537 10.5
lre ss_reg e(mss) 15.6040343244198 10.5
lre ms_reg e(mss)/e(df_m) 7.80201716220991 10.5
lre ss_res e(rss) 0.155761768796992E-05 10.5
lre ms_res e(rss)/e(df_r) 0.420977753505385E-07 10.5
lre F e(F) 185330865.995752 10.5

* NoInt1: y = B1*x + e  (no intercept; R-squared and ANOVA are uncentered)
insheet using nist_NoInt1.csv, comma clear double
quietly regress y x, noconstant
assert e(N) == 11 & e(df_m) == 1 & e(df_r) == 10
lre B1 _b[x] 2.07438016528926 10.5
lre sd(B1) _se[x] 0.165289256198347E-01 10.5
lre resid_sd e(rmse) 3.56753034006338 10.5
lre r2 e(r2) 0.999365492298663 10.5
lre ss_reg e(mss) 200457.727272727 10.5
lre ms_reg e(mss)/e(df_m) 200457.727272727 10.5
lre ss_res e(rss) 127.272727272727 10.5
lre ms_res e(rss)/e(df_r) 12.7272727272727 10.5
lre F e(F) 15750.2500000000 10.5

* NoInt2: y = B1*x + e  (no intercept; R-squared and ANOVA are uncentered)
insheet using nist_NoInt2.csv, comma clear double
quietly regress y x, noconstant
assert e(N) == 3 & e(df_m) == 1 & e(df_r) == 2
lre B1 _b[x] 0.727272727272727 10.5
lre sd(B1) _se[x] 0.420827318078432E-01 10.5
lre resid_sd e(rmse) 0.369274472937998 10.5
lre r2 e(r2) 0.993348115299335 10.5
lre ss_reg e(mss) 40.7272727272727 10.5
lre ms_reg e(mss)/e(df_m) 40.7272727272727 10.5
lre ss_res e(rss) 0.272727272727273 10.5
lre ms_res e(rss)/e(df_r) 0.136363636363636 10.5
lre F e(F) 298.6666666666667 10.5

* Longley: y = B0 + B1*x1 + B2*x2 + B3*x3 + B4*x4 + B5*x5 + B6*x6 + e
insheet using nist_Longley.csv, comma clear double
quietly regress y x1 x2 x3 x4 x5 x6
assert e(N) == 16 & e(df_m) == 6 & e(df_r) == 9
lre B0 _b[_cons] -3482258.63459582 10.5
lre B1 _b[x1] 15.0618722713733 10.5
lre B2 _b[x2] -0.358191792925910E-01 10.5
lre B3 _b[x3] -2.02022980381683 10.5
lre B4 _b[x4] -1.03322686717359 10.5
lre B5 _b[x5] -0.511041056535807E-01 10.5
lre B6 _b[x6] 1829.15146461355 10.5
lre sd(B0) _se[_cons] 890420.383607373 10.5
lre sd(B1) _se[x1] 84.9149257747669 10.5
lre sd(B2) _se[x2] 0.334910077722432E-01 10.5
lre sd(B3) _se[x3] 0.488399681651699 10.5
lre sd(B4) _se[x4] 0.214274163161675 10.5
lre sd(B5) _se[x5] 0.226073200069370 10.5
lre sd(B6) _se[x6] 455.478499142212 10.5
lre resid_sd e(rmse) 304.854073561965 10.5
lre r2 e(r2) 0.995479004577296 10.5
lre ss_reg e(mss) 184172401.944494 10.5
lre ms_reg e(mss)/e(df_m) 30695400.3240823 10.5
lre ss_res e(rss) 836424.055505915 10.5
lre ms_res e(rss)/e(df_r) 92936.0061673238 10.5
lre F e(F) 330.285339234588 10.5

* Wampler1: y = B0 + B1*x + B2*(x**2) + B3*(x**3) + B4*(x**4) + B5*(x**5) + e
insheet using nist_Wampler1.csv, comma clear double
gen double x2 = x^2
gen double x3 = x^3
gen double x4 = x^4
gen double x5 = x^5
quietly regress y x x2 x3 x4 x5
assert e(N) == 21 & e(df_m) == 5 & e(df_r) == 15
lre B0 _b[_cons] 1.00000000000000 5.5
lre B1 _b[x] 1.00000000000000 5.5
lre B2 _b[x2] 1.00000000000000 5.5
lre B3 _b[x3] 1.00000000000000 5.5
lre B4 _b[x4] 1.00000000000000 5.5
lre B5 _b[x5] 1.00000000000000 5.5
lre sd(B0) _se[_cons] 0.000000000000000 9
lre sd(B1) _se[x] 0.000000000000000 9
lre sd(B2) _se[x2] 0.000000000000000 9
lre sd(B3) _se[x3] 0.000000000000000 9
lre sd(B4) _se[x4] 0.000000000000000 9
lre sd(B5) _se[x5] 0.000000000000000 9
lre resid_sd e(rmse) 0.000000000000000 9
lre r2 e(r2) 1.00000000000000 9
lre ss_reg e(mss) 18814317208116.7 9
lre ms_reg e(mss)/e(df_m) 3762863441623.33 9
lre ss_res e(rss) 0.000000000000000 9
lre ms_res e(rss)/e(df_r) 0.000000000000000 9
* an exact fit: Root MSE 0, a zero e(V), F missing
assert e(rmse) == 0 & e(F) == .
matrix V = e(V)
assert diag0cnt(V) == 6 & matmissing(V) == 0

* Wampler2: y = B0 + B1*x + B2*(x**2) + B3*(x**3) + B4*(x**4) + B5*(x**5) + e
insheet using nist_Wampler2.csv, comma clear double
gen double x2 = x^2
gen double x3 = x^3
gen double x4 = x^4
gen double x5 = x^5
quietly regress y x x2 x3 x4 x5
assert e(N) == 21 & e(df_m) == 5 & e(df_r) == 15
lre B0 _b[_cons] 1.00000000000000 5.5
lre B1 _b[x] 0.100000000000000 5.5
lre B2 _b[x2] 0.100000000000000E-01 5.5
lre B3 _b[x3] 0.100000000000000E-02 5.5
lre B4 _b[x4] 0.100000000000000E-03 5.5
lre B5 _b[x5] 0.100000000000000E-04 5.5
lre sd(B0) _se[_cons] 0.000000000000000 9
lre sd(B1) _se[x] 0.000000000000000 9
lre sd(B2) _se[x2] 0.000000000000000 9
lre sd(B3) _se[x3] 0.000000000000000 9
lre sd(B4) _se[x4] 0.000000000000000 9
lre sd(B5) _se[x5] 0.000000000000000 9
lre resid_sd e(rmse) 0.000000000000000 9
lre r2 e(r2) 1.00000000000000 9
lre ss_reg e(mss) 6602.91858365167 9
lre ms_reg e(mss)/e(df_m) 1320.58371673033 9
lre ss_res e(rss) 0.000000000000000 9
lre ms_res e(rss)/e(df_r) 0.000000000000000 9
* an exact fit: Root MSE 0, a zero e(V), F missing
assert e(rmse) == 0 & e(F) == .
matrix V = e(V)
assert diag0cnt(V) == 6 & matmissing(V) == 0

* Wampler3: y = B0 + B1*x + B2*(x**2) + B3*(x**3) + B4*(x**4) + B5*(x**5) + e
insheet using nist_Wampler3.csv, comma clear double
gen double x2 = x^2
gen double x3 = x^3
gen double x4 = x^4
gen double x5 = x^5
quietly regress y x x2 x3 x4 x5
assert e(N) == 21 & e(df_m) == 5 & e(df_r) == 15
lre B0 _b[_cons] 1.00000000000000 5.5
lre B1 _b[x] 1.00000000000000 5.5
lre B2 _b[x2] 1.00000000000000 5.5
lre B3 _b[x3] 1.00000000000000 5.5
lre B4 _b[x4] 1.00000000000000 5.5
lre B5 _b[x5] 1.00000000000000 5.5
lre sd(B0) _se[_cons] 2152.32624678170 9
lre sd(B1) _se[x] 2363.55173469681 9
lre sd(B2) _se[x2] 779.343524331583 9
lre sd(B3) _se[x3] 101.475507550350 9
lre sd(B4) _se[x4] 5.64566512170752 9
lre sd(B5) _se[x5] 0.112324854679312 9
lre resid_sd e(rmse) 2360.14502379268 9
lre r2 e(r2) 0.999995559025820 9
lre ss_reg e(mss) 18814317208116.7 9
lre ms_reg e(mss)/e(df_m) 3762863441623.33 9
lre ss_res e(rss) 83554268.0000000 9
lre ms_res e(rss)/e(df_r) 5570284.53333333 9
lre F e(F) 675524.458240122 9

* Wampler4: y = B0 + B1*x + B2*(x**2) + B3*(x**3) + B4*(x**4) + B5*(x**5) + e
insheet using nist_Wampler4.csv, comma clear double
gen double x2 = x^2
gen double x3 = x^3
gen double x4 = x^4
gen double x5 = x^5
quietly regress y x x2 x3 x4 x5
assert e(N) == 21 & e(df_m) == 5 & e(df_r) == 15
lre B0 _b[_cons] 1.00000000000000 5.5
lre B1 _b[x] 1.00000000000000 5.5
lre B2 _b[x2] 1.00000000000000 5.5
lre B3 _b[x3] 1.00000000000000 5.5
lre B4 _b[x4] 1.00000000000000 5.5
lre B5 _b[x5] 1.00000000000000 5.5
lre sd(B0) _se[_cons] 215232.624678170 9
lre sd(B1) _se[x] 236355.173469681 9
lre sd(B2) _se[x2] 77934.3524331583 9
lre sd(B3) _se[x3] 10147.5507550350 9
lre sd(B4) _se[x4] 564.566512170752 9
lre sd(B5) _se[x5] 11.2324854679312 9
lre resid_sd e(rmse) 236014.502379268 9
lre r2 e(r2) 0.957478440825662 9
lre ss_reg e(mss) 18814317208116.7 9
lre ms_reg e(mss)/e(df_m) 3762863441623.33 9
lre ss_res e(rss) 835542680000.000 9
lre ms_res e(rss)/e(df_r) 55702845333.3333 9
lre F e(F) 67.5524458240122 9

* Wampler5: y = B0 + B1*x + B2*(x**2) + B3*(x**3) + B4*(x**4) + B5*(x**5) + e
insheet using nist_Wampler5.csv, comma clear double
gen double x2 = x^2
gen double x3 = x^3
gen double x4 = x^4
gen double x5 = x^5
quietly regress y x x2 x3 x4 x5
assert e(N) == 21 & e(df_m) == 5 & e(df_r) == 15
lre B0 _b[_cons] 1.00000000000000 5.5
lre B1 _b[x] 1.00000000000000 5.5
lre B2 _b[x2] 1.00000000000000 5.5
lre B3 _b[x3] 1.00000000000000 5.5
lre B4 _b[x4] 1.00000000000000 5.5
lre B5 _b[x5] 1.00000000000000 5.5
lre sd(B0) _se[_cons] 21523262.4678170 9
lre sd(B1) _se[x] 23635517.3469681 9
lre sd(B2) _se[x2] 7793435.24331583 9
lre sd(B3) _se[x3] 1014755.07550350 9
lre sd(B4) _se[x4] 56456.6512170752 9
lre sd(B5) _se[x5] 1123.24854679312 9
lre resid_sd e(rmse) 23601450.2379268 9
lre r2 e(r2) 0.224668921574940E-02 9
lre ss_reg e(mss) 18814317208116.7 9
lre ms_reg e(mss)/e(df_m) 3762863441623.33 9
lre ss_res e(rss) 0.835542680000000E+16 9
lre ms_res e(rss)/e(df_r) 557028453333333. 9
lre F e(F) 6.7552445824012241E-03 9

* Filip: y = B0 + B1*x + B2*(x**2) + ... + B9*(x**9) + B10*(x**10) + e
insheet using nist_Filip.csv, comma clear double
gen double x2 = x^2
gen double x3 = x^3
gen double x4 = x^4
gen double x5 = x^5
gen double x6 = x^6
gen double x7 = x^7
gen double x8 = x^8
gen double x9 = x^9
gen double x10 = x^10
* the sweep's drop tolerance removes the terms it finds collinear
regress y x x2 x3 x4 x5 x6 x7 x8 x9 x10
