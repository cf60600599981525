* The matrix functions of numeric expressions in display, generate, scalar
* and conditions; their "." answers; matrix sub-expressions as arguments.
matrix A = (1,2\3,4)
matrix rownames A = eq1:x eq1:L.x
matrix colnames A = a b
display rowsof(A) " " colsof(A) " " trace(A) " " det(A) " " diag0cnt(A)
display el(A,1.9,2) " " el(A,0,1) " " el(A,2,3) " " el(A,.,1)
display issym(A) " " issymmetric(A) " " matmissing(A)
display rownumb(A,"x") " " rownumb(A,"eq1:") " " rownumb(A,"L.x") " " rownumb(A,"eq2:")
display colnumb(A,"b") " " colnumb(A,"c") " " rownumb(A,"Z.x")
* a string names the matrix; an absent one gives "."
display rowsof("A") " " trace("nosuch") " " det("nosuch") " " el("nosuch",1,1)
capture noisily display rowsof(nosuch)
display _rc
* singular matrices, missing values and non-square matrices
matrix S = (1,2\2,4)
matrix N = (1,.\3,4)
matrix R = (1,2,3)
display det(S) " " det(N) " " det(R) " " trace(R) " " diag0cnt(R) " " matmissing(N)
matrix dir
* exact symmetry
matrix T = (1,1e-20\0,1)
display issym(T)
* mreldif under the version rules
matrix Z1 = (1,.z\3,4)
matrix Z2 = (1,.z\3,5)
display mreldif(Z1,Z1) " " mreldif(Z1,Z2) " " mreldif(A,R)
version 7: display mreldif(Z1,Z1)
* in matrix expressions, with temporaries as arguments
matrix d = det((1,2\3,4))
matrix list d
matrix t = trace(A*A') + rowsof((A\A))
matrix list t
matrix dir
* in generate, scalar and conditions
set obs 3
generate y = el(A,_n,2)
list
scalar s = trace(A) * 2
display s
if issym(S) {
    display "S is symmetric"
}
capture noisily display rownumb(A, 5)
display _rc
capture noisily display el(A, 1)
display _rc
