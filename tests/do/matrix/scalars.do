* Scalars and the stripe macro functions.
scalar list
scalar x = 1
scalar list
scalar define y = 2*x + 0.5
scalar dir
scalar l x
display x + y
scalar s = "abc"
scalar list s
display s + "def"
version 8.1: capture noisily scalar t = "abc"
display _rc
capture noisily scalar drop
display _rc
capture noisily scalar drop nosuch
display _rc
capture noisily scalar list nosuch
display _rc
capture noisily scalar 1x = 1
display _rc
capture noisily scalar _b = 1
display _rc
capture noisily scalar z
display _rc
scalar drop x
scalar list
scalar drop _all
scalar list
* a scalar from an observation
set obs 3
generate price = _n*10
scalar p = price in 3
scalar list p
scalar q = price
scalar list q
drop price
* a name is a matrix or a scalar, never both
scalar x = 1
matrix input x = (1)
scalar list
matrix dir
scalar x = 2
matrix dir
scalar list
* the stripe macro functions
matrix input M = (1,2,3\4,5,6\7,8,9)
local r : rownames M
display "`r'"
local r : roweq M
display "`r'"
local r : roweq M, quoted
display `"`r'"'
matrix colnames M = L.x eq:y eq:L2.z
local r : colfullnames M
display "`r'"
local r : colnames M
display "`r'"
local r : coleq M
display "`r'"
local r : colfullnames M, q
display `"`r'"'
local r : rowf M
display "`r'"
local r : colnames (M)
display "`r'"
capture noisily local r : rownames r(
display _rc
capture noisily local r : rownames nosuch
display _rc
capture noisily local r : rownames e(b)
display _rc
capture noisily local r : rownames M, bogus
display _rc
* numbers that file read stores are scalars of the store
file open b using sc.bin, write binary
file write b %8z (3.25) %2bs (-7)
file close b
matrix input v = (1)
file open b using sc.bin, read binary
file read b %8z v %2bs w
file close b
scalar list v w
display v*2 + w
matrix dir
