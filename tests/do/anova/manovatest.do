* manovatest and anovadef after manova and anova: a constraint matrix
* against car's linearHypothesis (reference values in manova_ref.do,
* written by manova_ref.R), terms, error terms, transformations, and the
* design-column listing.
set more off
run manova_ref.do
insheet using iris.csv, comma clear double
quietly manova sl sw pl pw = species
matrix S1 = e(stat_1)

* A constraint matrix: species 1 equals species 2.
matrix C = (0, 1, -1, 0)
manovatest, test(C)
assert mreldif(r(H), H_lh) < 1e-10
matrix S = r(stat)
assert reldif(S[2,1], pillai_lh) < 1e-10 & reldif(S[2,2], F_lh) < 1e-8
assert r(df) == 1 & r(df_r) == 147
assert mreldif(r(E), e(E)) < 1e-12
matrix C2 = (0, 1, -1, 0 \ 0, 2, -2, 0 \ 0, 0, 1, -1)
manovatest, test(C2)
assert r(df) == 2

* A term equals the term's test of manova.
manovatest species
assert mreldif(r(stat), S1) < 1e-10

* A transformation of the dependent variables: c rows give c x c results.
matrix A = (1, -1, 0, 0 \ 0, 0, 1, -1)
manovatest species, ytransform(A)
assert rowsof(r(H)) == 2 & colsof(r(H)) == 2 & rowsof(r(E)) == 2
assert "`: rownames r(H)'" == "sl sw"

* An error term with fewer degrees of freedom than dependent variables.
gen sub = mod(_n, 2) + 1
quietly manova sl sw pl pw = species sub|species
capture noisily manovatest species / sub|species
assert _rc == 506

* Errors.
capture noisily manovatest, test(nosuch)
assert _rc == 111
matrix Cbad = (1, 2)
capture noisily manovatest, test(Cbad)
assert _rc == 503
capture noisily manovatest
assert _rc == 198
capture noisily manovatest nosuch
assert _rc == 111
capture noisily manovatest / species
assert _rc == 198
capture noisily manovatest species = 1
assert _rc == 198

* The design columns after a two-variable manova on a three-level factor.
quietly manova sl sw = species
anovadef, showorder
anovadef
assert "`r(tid1)'" == "1" & "`r(tid2)'" == "(species==1)" & "`r(tid4)'" == "(species==3)"
anovadef, alt
assert "`r(tn2)'" == "species" & "`r(tl2)'" == "1" & "`r(tn1)'" == "1" & "`r(tl1)'" == "c"
manovatest, showorder
capture noisily manovatest, showorder test(C)
assert _rc == 198

* After anova: an interaction with a continuous variable, no constant.
gen double half = species / 2
quietly anova sl half half*pw, continuous(pw) noconstant
anovadef, showorder
anovadef, alt
assert "`r(tn4)'" == "half pw" & "`r(tl4)'" == ".5 c"
* Values keep their period under set dp comma, which is restored.
set dp comma
anovadef, alt
assert "`r(tl3)'" == "1.5" & c(dp) == "comma"
set dp period
capture noisily anovadef, bad
assert _rc == 198
ereturn clear
capture noisily anovadef
assert _rc == 301
capture noisily manovatest species
assert _rc == 301
