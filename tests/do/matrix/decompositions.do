* matrix symeigen, matrix eigenvalues and matrix svd: results, names, the
* results' shapes and every refusal (which leaves the targets as they were).
matrix A = (1,0,0\0,3,0\0,0,2)
matrix rownames A = a b c
matrix symeigen X v = A
matrix list X
matrix list v
matrix B = (2,1\1,2)
matrix symeigen X v = B
matrix list X, format(%12.10f)
matrix list v
matrix one = (-7.5)
matrix symeigen X1 v1 = one
matrix list X1
matrix list v1
* the source may be a target
matrix S = (4,1\1,3)
matrix symeigen S w = S
matrix list w, format(%12.10f)
* refusals
matrix N = (1,2\3,4)
capture noisily matrix symeigen X v = N
display _rc
matrix list X, format(%12.10f)
matrix M = (1,.\.,2)
capture noisily matrix symeigen X v = M
display _rc
capture noisily matrix symeigen X v = nosuch
display _rc
capture noisily matrix symeigen X v B
display _rc
capture noisily matrix symeigen X v = B extra
display _rc
capture noisily matrix symeigen X _pi = B
display _rc
* eigenvalues of general matrices
matrix R = (0,-1\1,0)
matrix colnames R = p q
matrix eigenvalues re im = R
matrix list re
matrix list im
matrix T = (2,5,7\0,-1,3\0,0,4)
matrix eigenvalues re im = T
matrix list re
matrix list im
matrix eigenvalues re im = one
matrix list re
matrix list im
* the companion matrix of (x-1)(x-2)(x-3)(x^2+1): its roots as a multiset
matrix C = (6,-12,12,-11,6\1,0,0,0,0\0,1,0,0,0\0,0,1,0,0\0,0,0,1,0)
matrix eigenvalues re im = C
matrix E = (1,2,3,0,0\0,0,0,1,-1)
scalar worst = 0
forvalues j = 1/5 {
    scalar best1 = 1e300
    scalar best2 = 1e300
    forvalues k = 1/5 {
        scalar best1 = min(best1, sqrt((el(re,1,`j')-el(E,1,`k'))^2 + (el(im,1,`j')-el(E,2,`k'))^2))
        scalar best2 = min(best2, sqrt((el(re,1,`k')-el(E,1,`j'))^2 + (el(im,1,`k')-el(E,2,`j'))^2))
    }
    scalar worst = max(worst, best1, best2)
}
display worst < 1e-9
* a result may have the source's name
matrix T2 = T
matrix eigenvalues T2 im = T2
matrix list T2
matrix L = (1,2,3)
capture noisily matrix eigenvalues re im = L
display _rc
display colsof(re)
capture noisily matrix eigenvalues re im = M
display _rc
* singular value decomposition
matrix A = (1,2\3,4\5,6)
matrix rownames A = r1 r2 r3
matrix colnames A = x y
matrix svd U w V = A
matrix list U, format(%12.10f)
matrix list w, format(%12.10f)
matrix list V, format(%12.10f)
matrix P = U*diag(w)*V'
display mreldif(P, A) < 1e-13
matrix W = (3,0\0,-4)
matrix svd U w V = W
matrix list U
matrix list w
matrix list V
matrix L2 = (1,2,3\4,5,6)
capture noisily matrix svd U w V = L2
display _rc
matrix Ms = (1,2\.,4\5,6)
capture noisily matrix svd U w V = Ms
display _rc
set matsize 10
matrix J = J(10,10,1)
capture noisily matrix svd U w V = J
display _rc
matrix dir
