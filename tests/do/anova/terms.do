* anova: the model language and its errors, level codes, weights, error
* terms and the tests of terms after anova.
set more off
drop _all
input y a b c x w
 3 2 1 0 1.5 2
 5 5 2 1 2.5 2
 4 9 1 2 3.5 4
 6 2 2 0 4.5 1
 8 5 1 1 5.5 3
 7 9 2 2 6.5 1
 9 2 1 0 7.5 2
 2 5 2 1 8.5 2
 5 9 1 2 9.5 1
end

* Errors of the model language, each with its return code.
capture noisily anova y a a
assert _rc == 141
capture noisily anova y a b a*b b|a
assert _rc == 141
capture noisily anova y a*a
assert _rc == 140
quietly anova y a*x x, continuous(x)
capture noisily anova y / a
assert _rc == 198
capture noisily anova y a*b*c*x*w*a*b*c*x
assert _rc == 145
capture noisily anova y a b, category(a) continuous(a)
assert _rc == 144
capture noisily anova y a b, category(a) continuous(c)
assert _rc == 142
capture noisily anova y a b c, category(a) continuous(b)
assert _rc == 143
capture noisily anova y a b*, category(a)
assert _rc == 198
capture noisily anova y a, partial sequential
assert _rc == 198
capture noisily anova y nosuch
assert _rc == 111
ereturn clear
capture noisily anova
assert _rc == 301

* Level codes: values 1..99 are their own codes, others their ranks.
anova y a b c, detail
quietly anova y c
assert _b[c[1]] != 0 & _b[c[3]] == 0
gen double half = a / 2
quietly anova y half
assert _b[half[1]] != 0 & _b[half[3]] == 0
capture display _b[half[4]]
assert _rc == 111

* One categorical and one continuous: category() makes the rest continuous.
quietly anova y a x, category(a)
assert e(df_1) == 2 & e(df_2) == 1
quietly anova y a b, continuous(a)
assert e(df_1) == 1 & e(df_2) == 1

* Weights: aweights are rescaled to mean 1 and report their sum.
anova y b [aw=w] in 1/3
assert e(N) == 3
quietly anova y b [fw=w] in 1/3
assert e(N) == 8
capture noisily anova y b [fw=x]
assert _rc == 401
anova y b if a == 2 & b == 1
capture noisily anova y b if a == 99
assert _rc == 2000
capture noisily anova y b in 1
assert _rc == 2001
quietly anova y a
assert _b[a[2]] != 0 & _b[a[9]] == 0

* Error terms: a against b|a, b|a against the residual.
insheet using nested_data.csv, comma clear double
run anova_ref.do
anova y a / b|a /
assert reldif(e(ss_1), n_a) < 1e-10 & reldif(e(ss_2), n_ba) < 1e-10
assert reldif(e(F_1), n_Fa) < 1e-10 & reldif(e(F_2), n_Fba) < 1e-10
assert "`e(errorterm_1)'" == "b|a" & e(dfdenom_1) == 3
assert reldif(e(ssdenom_1), n_ba) < 1e-10
anova y a / b|a, sequential
assert e(F_2) == .
scalar F1 = e(F_1)

* Tests of terms: against an error term, against the residual.
quietly anova y a b|a
_test a / b|a
assert reldif(r(F), F1) < 1e-10 & r(df) == 2 & r(df_r) == 3
_test b|a
assert reldif(r(F), n_Fba) < 1e-10
_test a b|a
capture noisily _test / b
assert _rc == 198
capture noisily _test nosuch
assert _rc == 111
capture noisily _test a / b|a, symbolic
assert _rc == 198
capture noisily _test a*
assert _rc == 198
version 5
_test a, error(b|a)
assert reldif(r(F), F1) < 1e-10
version 8.2

* The symbolic display of the estimable functions.
insheet using anova_data.csv, comma clear double
quietly anova y a
_test, symbolic
_test a, symbolic
* Fractions: the rows of a made orthogonal to the interaction's.
quietly anova y a b a*b
_test a, symbolic
_test b, symbolic
