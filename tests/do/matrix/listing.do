* matrix list with its options and panels, and matrix dir.
matrix drop _all
matrix dir
matrix S = (4,2,1\2,5,3\1,3,6)
matrix list S
matrix list S, nohalf
matrix list S, noheader
matrix list S, noblank title(a title)
matrix list S, format(%5.2f)
capture noisily matrix list S, format(%5.2)
display _rc
capture noisily matrix list S, bogus
display _rc
capture noisily matrix list S if 1
display _rc
matrix Z = (1, .z \ .a, 2)
matrix list Z
matrix list Z, nodotz
* panels: (79 - 0 - 1) / (10 + 2) = 6 columns per panel
matrix W = (-1000000001,2,3,4,5,6,7,8)
matrix list W, nonames
matrix W2 = W \ W
matrix list W2, nonames
* names, equations and operators decide the widths
matrix E = (1,2\3,4)
matrix colnames E = eq1:L.x eq2:averyverylongname
matrix rownames E = a eqr:b
matrix list E
matrix list E, nonames
matrix N = (1,2,3,4,5,6,7,8,9,10,11,12)
set linesize 40
matrix list N
set linesize 79
capture noisily matrix list nosuch
display _rc
capture noisily matrix list e(b)
display _rc
capture noisily matrix list r(nosuch)
display _rc
matrix dir
capture noisily matrix dir extra
display _rc
