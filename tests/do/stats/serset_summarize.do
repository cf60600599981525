* serset summarize runs the summary loops of summarize on a serset
* variable, quietly, and leaves the same r() as summarize of the data.
set more off
drop _all
input y x
3 30
1 10
2 .
4 20
end
serset create y x
* x = 30, 10, ., 20: a missing value is left out; mean 20, variance 100
serset summarize x
return list
assert r(N) == 3 & r(mean) == 20 & r(Var) == 100
* detail of y = 3, 1, 2, 4: the same results as summarize, detail of the
* data; p50 2.5, kurtosis m4/m2^2 = 2.5625/1.25^2 = 1.64
serset summarize y, detail
return list
local p50 = r(p50)
local kurt = r(kurtosis)
assert r(p50) == 2.5 & reldif(r(kurtosis), 1.64) < 1e-15
quietly summarize y, detail
assert r(p50) == `p50' & r(kurtosis) == `kurt'
* the data in memory are left as they were
describe, short
list
serset drop _all
