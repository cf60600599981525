* The tables of sums of squares of regress, anova and oneway keep a blank
* between their figures whatever the degrees of freedom: the df column widens
* only when its largest number would fill it, and the statistics on the right
* keep their columns.  The design: groups of four observations with x = 1, 0,
* 1, 0 and y = 3 + x + e, e = 1, 1, -1, -1; for N observations (a multiple
* of 4, or 4 observations of frequency weight N/4) the closed forms are
* b = 1, _cons = 3, RSS = N, MSS = N/4, TSS = 5N/4, df = 1, N - 2 and N - 1,
* F = (N - 2)/4, R-squared = 1/5 and Root MSE = sqrt(N/(N - 2)).
set more off
set memory 30m
program define design
    args N weighted
    drop _all
    if "`weighted'" == "" {
        quietly set obs `N'
        generate long w = 1
    }
    else {
        quietly set obs 4
        generate long w = `N' / 4
    }
    generate byte x = mod(_n, 2)
    generate byte y = 3 + x + cond(mod(_n, 4) == 1 | mod(_n, 4) == 2, 1, -1)
end
program define closed
    args N mss rss dfm dfr F
    assert reldif(`mss', `N' / 4) < 1e-12 & reldif(`rss', `N') < 1e-12
    assert `dfm' == 1 & `dfr' == `N' - 2 & reldif(`F', (`N' - 2) / 4) < 1e-12
end
program define eclosed
    args N coef
    assert e(N) == `N' & reldif(e(r2), 0.2) < 1e-12
    assert reldif(e(rmse), sqrt(`N' / (`N' - 2))) < 1e-12
    if "`coef'" != "" {
        assert reldif(_b[x], 1) < 1e-12 & reldif(_b[_cons], 3) < 1e-12
    }
    closed `N' e(mss) e(rss) e(df_m) e(df_r) e(F)
end

* A million residual df from a million observations.
design 1000004
regress y x
eclosed 1000004 coef
anova y x
eclosed 1000004
_test x
closed 1000004 r(ss) r(rss) r(df) r(df_r) r(F)
oneway y x
closed 1000004 r(mss) r(rss) r(df_m) r(df_r) r(F)

* Twenty million and four hundred million residual df, by frequency weights:
* the F label outgrows its field too and gives back blanks before it.
design 20000004 weighted
regress y x [fw=w]
eclosed 20000004 coef
regress y x [fw=w], robust
anova y x [fw=w]
eclosed 20000004
oneway y x [fw=w]
closed 20000004 r(mss) r(rss) r(df_m) r(df_r) r(F)
design 400000004 weighted
regress y x [fw=w]
eclosed 400000004 coef
anova y x [fw=w]
eclosed 400000004
oneway y x [fw=w]
closed 400000004 r(mss) r(rss) r(df_m) r(df_r) r(F)

* The first df that fills six columns widens regress's and anova's column;
* oneway's seven columns still leave a blank.
design 100004 weighted
regress y x [fw=w]
eclosed 100004 coef
anova y x [fw=w]
oneway y x [fw=w]

* Up to 99,999 df the tables are laid out as ever.
design 100000 weighted
regress y x [fw=w]
eclosed 100000 coef
anova y x [fw=w]
eclosed 100000
oneway y x [fw=w]
closed 100000 r(mss) r(rss) r(df_m) r(df_r) r(F)
