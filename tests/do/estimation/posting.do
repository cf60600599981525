* ereturn post and repost: the variance checks and repairs, name checks,
* esample(), carrying e(N) over with noclear, and matrix post/repost.
drop _all
set obs 5
gen x = _n
gen byte two = cond(_n == 1, 2, 1)
* names the 1 x 2 matrix b and the 2 x 2 matrix V alike
program define nm
    matrix colnames b = x _cons
    matrix rownames V = x _cons
    matrix colnames V = x _cons
end
* a correlation a hair above 1 is repaired to exactly sqrt(v11*v22)
matrix b = (1, 2)
matrix colnames b = x _cons
matrix V = (4, 6.000000000006 \ 6.000000000006, 9)
matrix rownames V = x _cons
matrix colnames V = x _cons
ereturn post b V
matrix W = e(V)
display %20.0g W[1,2] " " (W[1,2] == sqrt(4*9))
* one clearly beyond 1 is refused
matrix b = (1, 2)
matrix colnames b = x _cons
matrix V = (4, 6.0006 \ 6.0006, 9)
matrix rownames V = x _cons
matrix colnames V = x _cons
capture noisily ereturn post b V
display _rc
* a zero variance exempts its row and column from the bound
matrix V = (0, 6 \ 6, 9)
matrix rownames V = x _cons
matrix colnames V = x _cons
ereturn post b V
* mismatched off-diagonal elements are averaged
matrix b = (1, 2)
matrix colnames b = x _cons
matrix V = (4, 1 \ 1.0000000001, 9)
matrix rownames V = x _cons
matrix colnames V = x _cons
ereturn post b V
matrix W = e(V)
display %20.0g W[1,2] " " %20.0g W[2,1]
* names of b and V must agree
matrix b = (1, 2)
matrix colnames b = x _cons
matrix V = (4, 1 \ 1, 9)
matrix rownames V = x _cons
matrix colnames V = z _cons
capture noisily ereturn post b V
display _rc
matrix colnames b = eq1:x _cons
matrix rownames V = eq1:x _cons
matrix colnames V = eq1:x _cons
capture noisily ereturn post b V
display _rc
* shapes and missing values
matrix colnames b = x _cons
matrix V = (4, 1, 0 \ 1, 9, 0 \ 0, 0, 1)
capture noisily ereturn post b V
display _rc
matrix b = (1, .)
matrix V = (4, 1 \ 1, 9)
capture noisily ereturn post b V
display _rc
matrix b = (1, 2)
matrix V = (4, 1 \ 2, 9)
nm
capture noisily ereturn post b V
display _rc
matrix V = (4, 1 \ 1, 9)
nm
matrix C = (1, 1)
capture noisily ereturn post b V C
display _rc
capture noisily ereturn post b
display _rc
capture noisily ereturn post nosuch V
display _rc
* default names of b (c1 c2) and V (r1 r2) differ
matrix b = (1, 2)
matrix V = (4, 1 \ 1, 9)
capture noisily ereturn post b V
display _rc
nm
* esample() must hold 0 and 1 only
capture noisily ereturn post b V, esample(two)
display _rc
* obs() and dof(); noclear carries an integer e(N) over
ereturn post b V, obs(5) dof(3)
ereturn list
matrix b = (1, 2)
matrix V = (4, 1 \ 1, 9)
nm
ereturn post b V, noclear
ereturn list
* a 1 x 1 posting and the constraint matrix
matrix b = (5)
matrix V = (2)
matrix colnames b = z
matrix rownames V = z
matrix colnames V = z
matrix C = (1, 3)
ereturn post b V C
ereturn list
matrix list e(b)
capture noisily matrix list b
display _rc
* repost: only inside an e-class program
capture noisily ereturn repost b = b
display _rc
program define rep, eclass
    args which
    matrix bb = (7, 8)
    matrix colnames bb = x2 _cons
    matrix VV = (1, 0 \ 0, 1)
    if "`which'" == "b" {
        ereturn repost b = bb, rename
    }
    if "`which'" == "V" {
        ereturn repost V = VV
    }
    if "`which'" == "bad" {
        matrix bb = (7, 8, 9)
        ereturn repost b = bb
    }
end
matrix b = (1, 2)
matrix colnames b = x _cons
matrix V = (4, 1 \ 1, 9)
matrix rownames V = x _cons
matrix colnames V = x _cons
ereturn post b V, obs(5)
rep b
matrix list e(b)
rep V
matrix list e(V)
capture noisily rep bad
display _rc
display e(N)
* matrix post and repost are the same operations
matrix b = (1, 2)
matrix V = (4, 1 \ 1, 9)
nm
matrix post b V
matrix list e(b)
