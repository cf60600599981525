* matrix input, subscripts in expressions and the older submatrix form.
matrix input A = (1 2 \ 3 4)
matrix list A
matrix input B = (1,2\3,4)
matrix list B
matrix input C = (1, .a \ -2.5e1, +3)
matrix list C
capture noisily matrix input D = (1,2\3)
display _rc
capture noisily matrix input D = (1,x)
display _rc
capture noisily matrix input D = (1,2
display _rc
capture noisily matrix input D = (1,2) more
display _rc
capture noisily matrix input D (1,2)
display _rc
capture noisily matrix input _b = (1)
display _rc
capture noisily matrix input 1x = (1)
display _rc
* literals beyond matsize are refused
set matsize 10
capture noisily matrix input D = (1,2,3,4,5,6,7,8,9,10)
display _rc
matrix input D = (1,2,3,4,5,6,7,8,9)
matrix list D, nonames noheader noblank
capture noisily matrix input D = (1\2\3\4\5\6\7\8\9\10\11)
display _rc
set matsize 40
* subscripts
matrix input M = (1,2,3\4,5,6\7,8,9)
matrix rownames M = a b c
matrix colnames M = x eq:y eq:z
matrix S = M[2...,1]
matrix list S
matrix S = M["b",.]
matrix list S
matrix S = M[1..2,"eq:"]
matrix list S
matrix S = M["a".."b","x".."eq:y"]
matrix list S
matrix S = M[2,3]
matrix list S
display M[2,3]
display M[4,1]
capture noisily matrix S = M[0..1,1]
display _rc
capture noisily matrix S = M[2..4,1]
display _rc
matrix S = M[.,1..2]
matrix list S
capture noisily matrix S = M["nosuch",1]
display _rc
capture noisily matrix S = M[1.."eq:",1]
display _rc
capture noisily matrix S = M[1,1.."eq:"]
display _rc
matrix S = M[1,1.."eq:y"]
matrix list S
capture noisily display M[1..2,1]
display _rc
* the older form, under version 4
version 4: matrix T = M[2..3,.]
matrix list T
version 4: matrix T = M["c","eq:"]
matrix list T
capture noisily version 4: matrix T = M[3..2,1]
display _rc
