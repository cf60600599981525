* summarize's second pass (the variance) reads the observations its first
* pass selected: a condition whose answer depends on the order or the number
* of evaluations (a running sum, the random-number generator) is evaluated
* once per observation, and the variance is taken over the N observations
* whose mean is shown beside it.  The reference figures come from numpy
* (summarize_sample_ref.py beside this file).
set more off
set obs 1000
gen x = mod(_n*37, 101)
gen w = mod(_n, 3) + 1
* sum(1) > 300 within 201/1000 selects observations 501..1000
* numpy: N 500  mean 50.06  Var 851.4472946
summarize x if sum(1) > 300 in 201/1000
assert r(N) == 500 & r(mean) == 50.06 & r(min) == 0 & r(max) == 100
assert reldif(r(Var), 851.4472945891783) < 1e-13
* the same sample under analytic weights
* numpy: N 500  sum_w 999  mean 49.87287287  Var 847.6822061
summarize x [aw=w] if sum(1) > 300 in 201/1000
assert r(N) == 500 & r(sum_w) == 999 & reldif(r(mean), 49823/999) < 1e-14
assert reldif(r(Var), 847.6822061087689) < 1e-13
* meanonly and detail take the same sample
summarize x if sum(1) > 300 in 201/1000, meanonly
assert r(N) == 500 & r(mean) == 50.06
summarize x if sum(1) > 300 in 201/1000, detail
assert r(N) == 500 & reldif(r(Var), 851.4472945891783) < 1e-13
* uniform() in the condition draws one number per observation of the range
* (the generator ends where 1000 draws leave it), and the variance is that
* of the sample the draws selected: the same as through a stored draw
set seed 5
quietly gen double u = uniform()
scalar next = uniform()
summarize x if u < .5
scalar n_u = r(N)
scalar mean_u = r(mean)
scalar var_u = r(Var)
set seed 5
summarize x if uniform() < .5
assert uniform() == next
assert r(N) == n_u & r(mean) == mean_u & r(Var) == var_u
