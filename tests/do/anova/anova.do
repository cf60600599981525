* anova: sums of squares against R (car's Anova type 3 with sum contrasts
* for the partial type, anova() in typed order for the sequential type;
* reference values in anova_ref.do, written by anova_ref.R), the saved
* results, coefficient references, _predict, regress after anova.
set more off
run anova_ref.do
program define near
    args a b tol
    if reldif(`a', `b') >= `tol' {
        display "not near: " `a' " vs " `b'
        exit 9
    }
end
insheet using anova_data.csv, comma clear double

* Partial and sequential sums of squares of an unbalanced two-way design.
anova y a b a*b
near e(ss_1) p_a 1e-10
near e(ss_2) p_b 1e-10
near e(ss_3) p_ab 1e-10
near e(F_1) p_Fa 1e-10
near e(rss) rss 1e-10
assert e(df_1) == 2 & e(df_2) == 1 & e(df_3) == 2 & e(N) == 27 & e(df_r) == 21
assert "`e(term_1)'" == "a" & "`e(term_3)'" == "a*b" & "`e(sstype)'" == "partial"
assert "`e(cmd)'" == "anova" & "`e(depvar)'" == "y" & "`e(varnames)'" == "a b"
quietly anova y a b a*b, sequential
near e(ss_1) s_a 1e-10
near e(ss_2) s_b 1e-10
near e(ss_3) s_ab 1e-10
near e(F_2) s_Fb 1e-10
assert "`e(sstype)'" == "sequential"

* With an additive continuous covariate.
quietly anova y x a b a*b, continuous(x)
near e(ss_1) px_x 1e-10
near e(ss_2) px_a 1e-10
near e(ss_3) px_b 1e-10
near e(ss_4) px_ab 1e-10
quietly anova y x a b a*b, continuous(x) sequential
near e(ss_1) sx_x 1e-10
near e(ss_2) sx_a 1e-10
near e(ss_3) sx_b 1e-10
near e(ss_4) sx_ab 1e-10

* Replaying with the other type recomputes the table.
anova, sequential

* Coefficients: the last level of each factor is the base.
quietly anova y a b a*b
near _b[_cons] b_cons 1e-12
near _b[a[2]] b_a2 1e-10
near _b[b[1]] b_b1 1e-10
near _b[a[2]*b[1]] b_a2b1 1e-10
near _b[b[1]*a[2]] b_a2b1 1e-10
assert _b[a[3]] == 0 & _se[a[3]] == 0
capture display _b[a*_cons]
assert _rc == 111
capture display _b[a[7]]
assert _rc == 111

* Fitted values equal R's.
_predict double xb
assert reldif(xb, fit) < 1e-10
_predict double r, resid
assert reldif(r, y - fit) < 1e-8

* regress redisplays the results as a regression; beta is refused.
regress
capture noisily regress, beta
assert _rc == 198

* Standard errors of the prediction and leverages equal those of the same
* model written as a regression on indicators.
insheet using anova_data.csv, comma clear double
gen a1 = a == 1
gen a2 = a == 2
quietly regress y a1 a2 x
_predict double s1, stdp
_predict double h1, hat
quietly anova y a x, continuous(x)
_predict double s2, stdp
_predict double h2, hat
assert reldif(s1, s2) < 1e-10 & reldif(h1, h2) < 1e-10
