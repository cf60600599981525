* The support commands of likelihood programs: a logit fitted by Newton
* steps with mleval, mlsum, mlvecsum, mlmatsum and syminv() reaches R's
* glm(binomial) estimates (ml_ref.R); missing values, weights, equations
* and the grouped sums of mlmatbysum.
drop _all
set obs 40
gen double x1 = mod(_n*7, 11)/3
gen double x2 = mod(_n*5, 7) - 3
gen y = mod(_n*13, 7) + mod(_n*3, 5) > 5
gen byte samp = 1
* without the model description
matrix b = (0, 0, 0)
capture noisily mlsum s = 1
display _rc
global ML_samp samp
capture noisily mlsum s = 1
display _rc
global ML_n 1
global ML_x1 "x1 x2"
global ML_fp1 1
global ML_lp1 3
matrix colnames b = x1 x2 _cons
forvalues it = 1/8 {
    capture drop xb p
    mleval xb = b
    quietly gen double p = 1/(1+exp(-xb))
    mlsum lnf = cond(y, ln(p), ln(1-p))
    mlvecsum lnf g = y - p
    mlmatsum lnf H = p*(1-p)
    matrix b = b + g*syminv(H)
    matrix colnames b = x1 x2 _cons
}
display %18.0g lnf
matrix list b, format(%12.8f)
assert abs(b[1,1] - (-0.27989944541095746)) < 1e-8
assert abs(b[1,2] - 0.22976455169184049) < 1e-8
assert abs(b[1,3] - 0.24133963581173673) < 1e-8
assert abs(lnf - (-26.040529809121711)) < 1e-8
matrix list g
matrix list H
* outside the sample mleval gives "."
replace samp = 0 in 1
drop xb
mleval xb = b
list xb in 1/2
* a missing value sets the scalar to "." without an error
scalar lnf = 0
mlsum lnf = cond(_n == 3, ., 1)
display lnf
scalar lnf = 0
mlvecsum lnf g = cond(_n == 3, ., 1)
display lnf
matrix list g
scalar lnf = 0
mlmatsum lnf H = 1 if _n > 10
display lnf
* weighted sums and the whole-sample rule
gen w = 2
global ML_w w
mlsum tot = 1
display tot
mlsum tot = 1, noweight
display tot
mlsum tot = 1 if _n > 10
display tot
global ML_wtyp fweight
capture noisily mlsum tot = 1 if _n > 10
display _rc
mlsum tot = 1 if samp
display tot
global ML_wtyp
global ML_w
* equations
capture noisily mlvecsum tot g = 1, eq(2)
display _rc
capture noisily mlvecsum tot g = 1, eq(1000)
display _rc
global ML_n 2
global ML_x2 "x2"
global ML_xc2 1
mlmatsum tot H = 1, eq(1,2)
matrix list H
capture noisily mleval tot = b, scalar
display _rc
global ML_fp2 3
global ML_lp2 3
global ML_x2
global ML_ip2 1
mleval tot = b, scalar eq(2)
display tot
capture noisily mleval xx = nosuch
display _rc
* the grouped block: sum over groups of (sum of a) u u', u = sum of b x
drop _all
set obs 6
gen g = cond(_n <= 2, 1, cond(_n <= 5, 2, 3))
gen a = cond(_n == 1, 1, cond(_n == 2, 2, cond(_n == 3, .5, cond(_n == 4, 1, cond(_n == 5, 2, 3)))))
gen bb = cond(_n == 1, 2, cond(_n == 2, 1, cond(_n == 3, 1, cond(_n == 4, 3, cond(_n == 5, .5, 2)))))
gen x1 = _n
gen byte samp = 1
global ML_samp samp
global ML_n 1
global ML_x1 "x1"
capture noisily mlmatbysum s H a bb, by(g)
display _rc
sort g
mlmatbysum s H a bb, by(g)
matrix list H
_mlmatbysum s H2, by(g) a(a) b(bb)
assert H[1,1] == H2[1,1] & H[2,1] == H2[2,1] & H[2,2] == H2[2,2]
assert abs(H[1,1] - 1551.875) < 1e-12 & abs(H[2,1] - 383.625) < 1e-12 & abs(H[2,2] - 109.875) < 1e-12
capture noisily mlmatbysum s H a, by(g)
display _rc
capture noisily mlmatbysum s H a bb
display _rc
capture noisily mlmatbysum s H a bb x1, by(g)
display _rc
capture noisily _mlmatbysum s H, a(a) b(bb)
display _rc
capture noisily _mlmatbysum s H, by(g) b(bb)
display _rc
capture noisily _mlmatbysum s H, by(g) a(a)
display _rc
capture noisily _mlmatbysum s H, by(g) a(a) b(bb) c(x1)
display _rc
