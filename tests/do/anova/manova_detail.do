* The factor listing of manova (detail): each factor followed by an empty
* line, a closing rule, and the rule alone when every variable is
* continuous; anova keeps its own listing.
set more off
insheet using waldtests_data.csv, comma clear double
gen c = mod(_n, 5) * 10
gen x = _n / 10
manova y y2 = a b c, detail nomanova
* replay, with the saved names
rename a alpha
manova, detail nomanova
rename alpha a
* continuous variables only: the rule alone
manova y y2 = x, continuous(x) detail nomanova
* a factor and a covariate: the factor only
manova y y2 = a x, continuous(x) detail nomanova
* nooutput prints no listing
manova y y2 = a, detail nooutput
* anova's own listing
anova y a b, detail noanova
