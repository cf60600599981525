* anova options: by-groups, regress, nooutput, noconstant, nodev, detail on
* replay.
set more off
insheet using anova_data.csv, comma clear double
sort b
by b: anova y a
anova y a, regress
anova y a, nooutput
anova y a, noconstant
assert e(df_m) == 3
scalar r1 = e(rss)
quietly anova y a, nodev
assert reldif(e(rss), r1) < 1e-10
anova y a, detail nooutput
anova, detail
