* summarize: the table with and without a Weight column, separators, weights
* and their errors, meanonly, format() with numeric and date formats, by,
* time-series operators, r() and the _result() slots.  The expected figures
* are closed forms worked out in the comments.
set more off
* an empty dataset prints nothing and succeeds
drop _all
summarize
display _rc
set obs 3
gen x = _n
* x = 1, 2, 3: mean 2, variance 1
summarize x
assert r(N) == 3 & r(sum_w) == 3 & r(mean) == 2 & r(Var) == 1 & r(sd) == 1
assert r(min) == 1 & r(max) == 3 & r(sum) == 6
display _result(1) " " _result(2) " " _result(3) " " _result(4) " " _result(5) " " _result(6) " " _result(18)
* analytic weights 1, 2, 3: mean 14/6; (SS/W) N/(N-1) = (10/3)/6 * 3/2
gen w = _n
summarize x [aw=w]
assert reldif(r(mean), 14/6) < 1e-15 & reldif(r(Var), 10/3/6*1.5) < 1e-15 & r(N) == 3 & r(sum_w) == 6
* a weight without a kind is an analytic weight
summarize x [w=w]
* separator(2) on five variables: rules before rows 1, 3 and 5
gen y = 2*x
gen z = -x
gen v = x/4
summarize x y z v w, separator(2)
summarize x y z, sep(0)
* a string variable and a variable missing everywhere show their stub and 0
gen str3 s = "a"
gen m = .
summarize s m
return list
* a 14-character name is abbreviated to 12 characters
gen abcdefghijklmn = x
summarize abcdefghijklmn
* one observation: Var and sd are missing
summarize x in 2
return list
* huge values: the totals leave the finite range and show as "."
gen double h = 8e307
summarize h
return list
* frequency weights 2 and 3 on x = 2, 4: Obs 5, mean 16/5, SS = 4.8, Var = SS/4
drop _all
set obs 2
gen x = 2*_n
gen f = _n + 1
summarize x [fw=f]
assert r(N) == 5 & r(sum_w) == 5 & r(mean) == 3.2 & reldif(r(Var), 1.2) < 1e-15
replace f = 2.5 in 1
capture noisily summarize x [fw=f]
display _rc
return list
* a zero weight excludes its observation
replace f = 0 in 1
summarize x [fw=f]
* a negative weight stops the command even where x is missing
replace f = -1 in 1
replace x = . in 1
capture noisily summarize x [fw=f]
display _rc
* importance weights accept negative weights; weights summing to 1: Var "."
drop _all
set obs 3
gen x = _n
gen iw = cond(_n == 1, -0.5, 0.75)
summarize x [iw=iw]
assert r(sum_w) == 1 & r(Var) == . & r(N) == 3
capture noisily summarize x [pw=iw]
display _rc
* meanonly leaves N, sum_w, sum, mean, min and max and prints nothing
summarize x, meanonly
return list
capture noisily summarize x, detail meanonly
display _rc
capture noisily summarize x, separator(1.5)
display _rc
capture noisily summarize x, nosuch
display _rc
capture noisily summarize nosuch
display _rc
* format(): the variable's fixed format at width 9; a date format in full,
* the standard deviation as a number
format x %6.2f
summarize x, format
gen d = mdy(3, 1, 2004) + 10*_n
format d %d
summarize d, f
format d %dD/N/Y
summarize d, f
summarize d
* by-groups: a table per group
gen g = _n > 1
sort g
by g: summarize x
* time-series operators: rows of one base variable grouped under its name
char _dta[_TStvar] x
sort x
gen double y = x^2
summarize L.y D.y y
summarize L.y, detail
