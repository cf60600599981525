* oneway: the analysis of variance, Bartlett's test and its notes, the
* comparison tables.
drop _all
set obs 9
gen g = 1 + (_n > 4) + (_n > 8)
gen y = mod(_n * 7, 5) + _n / 4
* the third group has one observation
oneway y g, tabulate
return list
* every variance 0: no Bartlett statistic
gen z = g * 2
oneway z g
return list
* one group: no F
oneway y g if g == 1
return list
* two groups: Bonferroni and Sidak equal the t probability
oneway y g if g < 3, bonferroni sidak scheffe
* 8 groups: the comparison table in panels of 6 and 1
drop _all
set obs 32
gen g = 1 + mod(_n, 8)
gen double y = mod(_n * 5, 7) + g / 3
oneway y g, bonferroni
