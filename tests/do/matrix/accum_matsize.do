* matrix accum at the edge of matsize: matsize - 1 variables and the
* constant fill a matsize x matsize result; one variable more is r(908),
* and a do-file that captures the refusal goes on with all it had.
* x_j = j * n for n = 1..12, so that the sum of x_i x_j is 650 i j, the sum
* of x_j is 78 j and N is 12.
set matsize 10
set obs 12
forvalues j = 1/10 {
    generate x`j' = `j' * _n
}
matrix accum A = x1-x9
display r(N) " " rowsof(A) " " colsof(A)
local names : colnames A
display "`names'"
matrix v = (1,2,3,4,5,6,7,8,9)
matrix E = (650*v'*v, 78*v' \ 78*v, 12)
display mreldif(A, E)
display A[1,2] " " A[9,9] " " A[10,9] " " A[9,10] " " A[10,10]
matrix accum M = x1-x9, means(mu)
display mu[1,1] " " mu[1,9] " " mu[1,10]
capture noisily matrix accum B = x1-x10
display _rc
capture matrix accum A = x1-x10
display _rc
display rowsof(A) " " A[10,10] " " mreldif(A, E)
matrix accum B = x1-x9, noconstant
display rowsof(B) " " B[9,9]
capture noisily matrix accum B = x1-x10, noconstant
display _rc
* The default matsize, 40: 39 variables and the constant.
drop _all
set matsize 40
set obs 12
forvalues j = 1/39 {
    generate x`j' = `j' * _n
}
matrix accum A = x1-x39
display rowsof(A) " " colsof(A) " " A[39,39] " " A[40,39] " " A[40,40]
matrix v = J(1, 39, 0)
forvalues j = 1/39 {
    matrix v[1, `j'] = `j'
}
matrix E = (650*v'*v, 78*v' \ 78*v, 12)
display mreldif(A, E)
generate x40 = 40 * _n
capture noisily matrix accum A = x1-x40
display _rc " " rowsof(A)
