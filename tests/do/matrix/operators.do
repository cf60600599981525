* Operators and functions of matrix expressions: values, names, storage
* kinds (seen through the "symmetric" heading) and every error.
matrix A = (1,2\3,4)
matrix rownames A = a b
matrix colnames A = x y
matrix list A
matrix B = A*A' + I(2)
matrix list B
matrix C = A - A
matrix list C
matrix D = -A
matrix list D
matrix E = A'
matrix list E
matrix F = A/2
matrix list F
* a 1 x 1 matrix times a row: the row's names
matrix two = (2)
matrix v = (3,4)
matrix colnames v = p q
matrix w = two*v
matrix list w
capture noisily matrix w = (1,2)*(3,4)
display _rc
* Kronecker product names
matrix R = (1\2)
matrix rownames R = a b
matrix S = (1\1)
matrix rownames S = x y
matrix K = R # S
matrix list K
* a left operand written as numbers has unnamed entries: the equations are
* r and c followed by their positions, the names those of I(2)
matrix K2 = (1,2\3,4) # I(2)
matrix list K2
local r : rowfullnames K2
local c : colfullnames K2
display "`r' / `c'"
* joins
matrix H = A , A
matrix list H
matrix V = A \ A
matrix list V
matrix N = nullmat(nosuch) , A
matrix list N
capture noisily matrix N = A , (1,2,3)
display _rc
capture noisily matrix N = A \ (1,2,3)
display _rc
* missing values
matrix M = (1, .a \ 2, 3)
matrix M2 = 2*M
matrix list M2
matrix M3 = .*M
matrix list M3
matrix M4 = M*(1\1)
matrix list M4
capture noisily matrix X = A/0
display _rc
capture noisily matrix X = A/.
display _rc
* functions
matrix I3 = I(2.6)
matrix list I3
capture noisily matrix X = I(0)
display _rc
capture noisily matrix X = I(.)
display _rc
capture noisily matrix X = I(41)
display _rc
matrix J1 = J(2,3,.)
matrix list J1
matrix d = vecdiag(A)
matrix list d
matrix dd = diag(d)
matrix list dd
matrix vv = vec(A)
matrix list vv
matrix P = (4,2\2,3)
matrix Pi = syminv(P)
matrix list Pi
matrix Pc = cholesky(P)
matrix list Pc
matrix Pr = corr(P)
matrix list Pr
matrix Ps = sweep(P,1)
matrix list Ps
matrix Ai = inv(A)
matrix list Ai
matrix Hd = hadamard(A, A)
matrix list Hd
matrix G = syminv((1,1\1,1))
matrix list G
capture noisily matrix X = inv((1,2\1,2))
display _rc
capture noisily matrix X = syminv(A)
display _rc
capture noisily matrix X = cholesky((4,2\2,1))
display _rc
capture noisily matrix X = corr((1,0\0,0))
display _rc
capture noisily matrix X = sweep(P,0)
display _rc
capture noisily matrix X = sweep(P,3)
display _rc
capture noisily matrix X = sweep((0,1\1,2),1)
display _rc
capture noisily matrix X = inv((1,.\2,3))
display _rc
capture noisily matrix X = diag(A)
display _rc
capture noisily matrix X = vecdiag((1,2,3))
display _rc
capture noisily matrix X = A + (1,2)
display _rc
* scalar results
matrix s = 2
matrix list s
version 7: capture noisily matrix s = .
display _rc
matrix s = .
matrix list s
* a failing expression leaves no temporary behind
matrix drop _all
matrix A = I(2)
capture noisily matrix B = (A*A + A')*syminv((1,1\2,2))
display _rc
matrix dir
