* _test with equations after anova and manova: the rows name the design
* columns (a[1], [y2]a[1]), and F, its p-value and degrees of freedom match
* Wald tests computed by hand from R's lm (waldtests_ref.do, written by
* waldtests_ref.R).
set more off
quietly run waldtests_ref.do
insheet using waldtests_data.csv, comma clear double
quietly anova y a b
_test _b[a[1]] = _b[b[2]]
assert reldif(r(F), an1_F) < 1e-10 & reldif(r(p), an1_p) < 1e-8
assert r(df) == 1 & r(df_r) == an1_dfr
_test _b[a[2]] = 0, accumulate
assert reldif(r(F), an2_F) < 1e-10 & reldif(r(p), an2_p) < 1e-8
assert r(df) == 2 & r(df_r) == an2_dfr
_test 2*_b[a[2]] == 1
assert reldif(r(F), an3_F) < 1e-10 & reldif(r(p), an3_p) < 1e-8
* notest lists the rows without testing; _test alone tests them
_test _b[a[1]] = _b[b[2]], notest
assert "`r(F)'" == ""
_test
assert reldif(r(F), an1_F) < 1e-10 & r(df) == 1
* model terms still go to the test of terms
quietly _test a
assert r(df) == 2
* errors: a bare variable, a level not in the model, a nonlinear hypothesis
capture noisily _test a = 0
assert _rc == 198
capture noisily _test _b[a[7]] = 0
assert _rc == 111
capture noisily _test _b[a[1]]*_b[a[2]] = 0
assert _rc == 131

* after manova the rows name the equations
quietly manova y y2 = a
_test [y]_b[a[1]] = 0
assert reldif(r(F), mv1_F) < 1e-10 & reldif(r(p), mv1_p) < 1e-8
assert r(df) == 1 & r(df_r) == mv1_dfr
_test [y2]_b[a[1]] = [y]_b[a[2]]
assert reldif(r(F), mv2_F) < 1e-10 & reldif(r(p), mv2_p) < 1e-8
_test [y2]_b[a[2]] = 0, accumulate
assert reldif(r(F), mv3_F) < 1e-10 & reldif(r(p), mv3_p) < 1e-8
assert r(df) == 2 & r(df_r) == mv3_dfr
_test [#2]_b[_cons] - [y]_b[_cons] = 0
assert reldif(r(F), mv4_F) < 1e-10 & reldif(r(p), mv4_p) < 1e-8
capture noisily _test [y3]_b[a[1]] = 0
assert _rc == 303
capture noisily _test a
assert _rc == 198
