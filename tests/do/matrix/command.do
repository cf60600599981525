* The matrix command: the dispatcher, element assignment, names, rename,
* drop, cat, return matrix and mat_put_rr.
matrix A = (1,2\3,4)
matrix d
capture noisily matrix dr
display _rc
capture noisily matrix frobnicate A
display _rc
* element assignment
capture noisily matrix A[801,1] = 1
display _rc
capture noisily matrix A[0,1] = 1
display _rc
capture noisily matrix A[3,1] = 1
display _rc
capture noisily matrix A[.,1] = 1
display _rc
capture noisily matrix Q[1,1] = 1
display _rc
matrix A[2,1] = 5
matrix A[1,1] = (7,8)
matrix list A
capture noisily matrix A[2,2] = (7,8)
display _rc
matrix S = I(3)
matrix S[2,2] = 5
matrix list S
matrix S[1,2] = 5
matrix list S
* names
matrix input M = (1,2,3\4,5,6\7,8,9)
capture noisily matrix rownames M = a b c d
display _rc
matrix list M
matrix rownames M = a "b c" L.x
matrix colnames M = e1:u e2:v
matrix list M
matrix roweq M = eq1
matrix list M
matrix coleq M = k
matrix list M
capture noisily matrix colnames M = Q.x
display _rc
capture noisily matrix colnames nosuch = a
display _rc
* rename and drop
matrix rename M N
capture noisily matrix list M
display _rc
capture noisily matrix rename A N
display _rc
matrix rename A N, replace
matrix dir
capture noisily matrix rename nosuch X
display _rc
capture noisily matrix drop nosuch
display _rc
capture noisily matrix drop
display _rc
scalar N = 1
matrix input N = (1)
scalar list
matrix drop N
matrix dir
* cat
matrix input A = (1,2,3\4,5,6)
matrix input B = (7,8)
matrix rownames B = b
matrix input D = (9)
matrix colnames D = d
matrix input E = (1,2)
matrix cat C = A \ B , D
matrix list C
matrix cat C = A \ B
matrix list C
capture noisily matrix cat C = A \ B \ E
display _rc
capture noisily matrix cat C = A , B
display _rc
capture noisily matrix cat C = A \
display _rc
capture noisily matrix cat C = A , nosuch
display _rc
matrix cat C = B' , B'
matrix list C
* results
capture noisily return matrix x = A
display _rc
capture noisily mat_put_rr A
display _rc
capture noisily matrix X = get(_b)
display _rc
program define rc1, rclass
	matrix input T = (1,2)
	return matrix T = T
	matrix input U = (3\4)
	return matrix U U, copy
	capture noisily matrix list T
	display _rc
	matrix list U
end
rc1
matrix list r(T)
matrix list r(U)
matrix Z = r(T) , r(T)
matrix list Z
* a matrix larger than matsize is never expanded into a work array
matrix S = I(20)
set matsize 10
capture noisily matrix S[1,2] = 1
display _rc
capture noisily matrix X = S'
display _rc
matrix X = S
matrix dir
set matsize 40
* the sweep's trace under set debug on
set debug on
matrix X = syminv((4,2\2,0))
set debug off
matrix list X
