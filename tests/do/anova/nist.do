* NIST StRD one-way analysis of variance through anova, scored by the
* log relative error (LRE) against the certified values (written here
* by make_nist.py from certified.json).  lre prints the LRE it saw and
* asserts the bound.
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

* SiRstv: 5 groups, 25 observations
insheet using nist_SiRstv.csv, comma clear double
quietly anova y group
assert e(N) == 25 & e(df_m) == 4 & e(df_r) == 20
assert e(df_1) == 4
lre ss_betw e(ss_1) 5.11462616000000E-02 12
lre ms_betw e(ss_1)/e(df_1) 1.27865654000000E-02 12
lre F e(F_1) 1.18046237440255E+00 12
lre ss_model e(mss) 5.11462616000000E-02 12
lre ss_within e(rss) 2.16636560000000E-01 12
lre ms_within e(rss)/e(df_r) 1.08318280000000E-02 12
lre r2 e(r2) 1.90999039051129E-01 12
lre resid_sd e(rmse) 1.04076068334656E-01 12

* SmLs01: 9 groups, 189 observations
insheet using nist_SmLs01.csv, comma clear double
quietly anova y group
assert e(N) == 189 & e(df_m) == 8 & e(df_r) == 180
assert e(df_1) == 8
lre ss_betw e(ss_1) 1.68000000000000E+00 12
lre ms_betw e(ss_1)/e(df_1) 2.10000000000000E-01 12
lre F e(F_1) 2.10000000000000E+01 12
lre ss_model e(mss) 1.68000000000000E+00 12
lre ss_within e(rss) 1.80000000000000E+00 12
lre ms_within e(rss)/e(df_r) 1.00000000000000E-02 12
lre r2 e(r2) 4.82758620689655E-01 12
lre resid_sd e(rmse) 1.00000000000000E-01 12

* SmLs02: 9 groups, 1809 observations
insheet using nist_SmLs02.csv, comma clear double
quietly anova y group
assert e(N) == 1809 & e(df_m) == 8 & e(df_r) == 1800
assert e(df_1) == 8
lre ss_betw e(ss_1) 1.60800000000000E+01 12
lre ms_betw e(ss_1)/e(df_1) 2.01000000000000E+00 12
lre F e(F_1) 2.01000000000000E+02 12
lre ss_model e(mss) 1.60800000000000E+01 12
lre ss_within e(rss) 1.80000000000000E+01 12
lre ms_within e(rss)/e(df_r) 1.00000000000000E-02 12
lre r2 e(r2) 4.71830985915493E-01 12
lre resid_sd e(rmse) 1.00000000000000E-01 12

* SmLs03: 9 groups, 18009 observations
insheet using nist_SmLs03.csv, comma clear double
quietly anova y group
assert e(N) == 18009 & e(df_m) == 8 & e(df_r) == 18000
assert e(df_1) == 8
lre ss_betw e(ss_1) 1.60080000000000E+02 12
lre ms_betw e(ss_1)/e(df_1) 2.00100000000000E+01 12
lre F e(F_1) 2.00100000000000E+03 12
lre ss_model e(mss) 1.60080000000000E+02 12
lre ss_within e(rss) 1.80000000000000E+02 12
lre ms_within e(rss)/e(df_r) 1.00000000000000E-02 12
lre r2 e(r2) 4.70712773465067E-01 12
lre resid_sd e(rmse) 1.00000000000000E-01 12

* AtmWtAg: 2 groups, 48 observations
insheet using nist_AtmWtAg.csv, comma clear double
quietly anova y group
assert e(N) == 48 & e(df_m) == 1 & e(df_r) == 46
assert e(df_1) == 1
lre ss_betw e(ss_1) 3.63834187500000E-09 9
lre ms_betw e(ss_1)/e(df_1) 3.63834187500000E-09 9
lre F e(F_1) 1.59467335677930E+01 9
lre ss_model e(mss) 3.63834187500000E-09 9
lre ss_within e(rss) 1.04951729166667E-08 9
lre ms_within e(rss)/e(df_r) 2.28155932971014E-10 9
lre r2 e(r2) 2.57426544538321E-01 9
lre resid_sd e(rmse) 1.51048314446410E-05 9

* SmLs04: 9 groups, 189 observations
insheet using nist_SmLs04.csv, comma clear double
quietly anova y group
assert e(N) == 189 & e(df_m) == 8 & e(df_r) == 180
assert e(df_1) == 8
lre ss_betw e(ss_1) 1.68000000000000E+00 9
lre ms_betw e(ss_1)/e(df_1) 2.10000000000000E-01 9
lre F e(F_1) 2.10000000000000E+01 9
lre ss_model e(mss) 1.68000000000000E+00 9
lre ss_within e(rss) 1.80000000000000E+00 9
lre ms_within e(rss)/e(df_r) 1.00000000000000E-02 9
lre r2 e(r2) 4.82758620689655E-01 9
lre resid_sd e(rmse) 1.00000000000000E-01 9

* SmLs05: 9 groups, 1809 observations
insheet using nist_SmLs05.csv, comma clear double
quietly anova y group
assert e(N) == 1809 & e(df_m) == 8 & e(df_r) == 1800
assert e(df_1) == 8
lre ss_betw e(ss_1) 1.60800000000000E+01 9
lre ms_betw e(ss_1)/e(df_1) 2.01000000000000E+00 9
lre F e(F_1) 2.01000000000000E+02 9
lre ss_model e(mss) 1.60800000000000E+01 9
lre ss_within e(rss) 1.80000000000000E+01 9
lre ms_within e(rss)/e(df_r) 1.00000000000000E-02 9
lre r2 e(r2) 4.71830985915493E-01 9
lre resid_sd e(rmse) 1.00000000000000E-01 9

* SmLs06: 9 groups, 18009 observations
insheet using nist_SmLs06.csv, comma clear double
quietly anova y group
assert e(N) == 18009 & e(df_m) == 8 & e(df_r) == 18000
assert e(df_1) == 8
lre ss_betw e(ss_1) 1.60080000000000E+02 9
lre ms_betw e(ss_1)/e(df_1) 2.00100000000000E+01 9
lre F e(F_1) 2.00100000000000E+03 9
lre ss_model e(mss) 1.60080000000000E+02 9
lre ss_within e(rss) 1.80000000000000E+02 9
lre ms_within e(rss)/e(df_r) 1.00000000000000E-02 9
lre r2 e(r2) 4.70712773465067E-01 9
lre resid_sd e(rmse) 1.00000000000000E-01 9

* SmLs07: 9 groups, 189 observations
insheet using nist_SmLs07.csv, comma clear double
quietly anova y group
assert e(N) == 189 & e(df_m) == 8 & e(df_r) == 180
assert e(df_1) == 8
lre ss_betw e(ss_1) 1.68000000000000E+00 3.5
lre ms_betw e(ss_1)/e(df_1) 2.10000000000000E-01 3.5
lre F e(F_1) 2.10000000000000E+01 3.5
lre ss_model e(mss) 1.68000000000000E+00 3.5
lre ss_within e(rss) 1.80000000000000E+00 3.5
lre ms_within e(rss)/e(df_r) 1.00000000000000E-02 3.5
lre r2 e(r2) 4.82758620689655E-01 3.5
lre resid_sd e(rmse) 1.00000000000000E-01 3.5

* SmLs08: 9 groups, 1809 observations
insheet using nist_SmLs08.csv, comma clear double
quietly anova y group
assert e(N) == 1809 & e(df_m) == 8 & e(df_r) == 1800
assert e(df_1) == 8
lre ss_betw e(ss_1) 1.60800000000000E+01 3.5
lre ms_betw e(ss_1)/e(df_1) 2.01000000000000E+00 3.5
lre F e(F_1) 2.01000000000000E+02 3.5
lre ss_model e(mss) 1.60800000000000E+01 3.5
lre ss_within e(rss) 1.80000000000000E+01 3.5
lre ms_within e(rss)/e(df_r) 1.00000000000000E-02 3.5
lre r2 e(r2) 4.71830985915493E-01 3.5
lre resid_sd e(rmse) 1.00000000000000E-01 3.5

* SmLs09: 9 groups, 18009 observations
insheet using nist_SmLs09.csv, comma clear double
quietly anova y group
assert e(N) == 18009 & e(df_m) == 8 & e(df_r) == 18000
assert e(df_1) == 8
lre ss_betw e(ss_1) 1.60080000000000E+02 3.5
lre ms_betw e(ss_1)/e(df_1) 2.00100000000000E+01 3.5
lre F e(F_1) 2.00100000000000E+03 3.5
lre ss_model e(mss) 1.60080000000000E+02 3.5
lre ss_within e(rss) 1.80000000000000E+02 3.5
lre ms_within e(rss)/e(df_r) 1.00000000000000E-02 3.5
lre r2 e(r2) 4.70712773465067E-01 3.5
lre resid_sd e(rmse) 1.00000000000000E-01 3.5
