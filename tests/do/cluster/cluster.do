* _cluster, the engine of the cluster programs: the measure option, the
* method options and their refusals, and trees and partitions small enough
* to work by hand.
set more off
drop _all
set obs 3
gen x = 0
replace x = 1 in 2
replace x = 3 in 3
* L1 complete linkage on 0 1 3: 1 and 2 join at 1, then 3 at 3
_cluster x, L1 complete idvar(id) ordvar(ord) hgtvar(hgt) phtvar(pht)
list
drop id-hgt
* on 0 3 1: 1 and 3 join at 1, 3 moves before 2; then max(3, 2)
replace x = 3 in 2
replace x = 1 in 3
_cluster x, L1 complete idvar(id) ordvar(ord) hgtvar(hgt) phtvar(pht)
list
drop id-hgt
* single linkage by pointers on 0 5 1: pi 3 3 3, lambda 1 4 .
replace x = 5 in 2
_cluster x, L1 single idvar(id) ordvar(ord) hgtvar(hgt) pivar(pi) lamvar(lam)
list
drop id-lam
describe
* the measure option: Euc selects L2, Eu nothing
gen y = x^2
_cluster x y, Euc computemeasures compare(1) gen(d)
list x y d
capture noisily _cluster x y, Eu computemeasures compare(1) gen(d2)
display _rc
capture noisily _cluster x y, L(0.5) computemeasures compare(1) gen(d2)
display _rc
capture noisily _cluster x y, L(0) computemeasures compare(1) gen(d2)
capture noisily _cluster x y, L1
display _rc
capture noisily _cluster x y, L1 computemeasures gen(d2)
capture noisily _cluster x y, L1 computemeasures compare(4) gen(d2)
capture noisily _cluster x, Jaccard computemeasures compare(1) gen(d2)
capture noisily _cluster x y, L1 complete average idvar(a) ordvar(b) hgtvar(c) phtvar(e)
capture noisily _cluster x y, L1 complete idvar(a) ordvar(b) hgtvar(c)
sort x
capture noisily by x: _cluster x y, L1 complete idvar(a) ordvar(b) hgtvar(c) phtvar(e)
display _rc
* k-means: the centres are the last k observations, left out with if
drop d
set obs 6
replace x = 10 in 4
replace x = 0 in 5
replace x = 10 in 6
capture noisily _cluster x, L2 kmeans(2) means gen(g)
display _rc
capture noisily _cluster x in 1/4, L2 kmeans(2) means gen(g)
_cluster x if _n <= 4, L2 kmeans(2) means gen(g)
list x g
capture noisily _cluster x if _n <= 4, L2 kmeans(2) means gen(g2) single
capture noisily _cluster x if _n <= 4, L2 kmeans(6) means gen(g2)
capture noisily _cluster x if _n <= 4, L2 kmeans(2) gen(g2)
replace x = 1 in 1/4
capture noisily _cluster x if _n <= 4, L2 kmeans(2) means gen(g2)
describe, short
