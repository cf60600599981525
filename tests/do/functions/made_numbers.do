* Every number the system makes is "." when it lands at or above "." (2^1023):
* running sums, literals, real(), matrix operators and numbers read from text.
* Each line shows the value, then whether it equals "." and whether it lies
* above "." (which no made number may).
program define chk
    args v
    display %12.0g `v' "  " (`v' == .) "  " (`v' > .)
end
* running sums: 5e307 + 5e307 = 1e308 lies above "."; "." plus a number stays "."
set obs 4
generate double x = 5e307
replace x = -5e307 in 3
replace x = . in 4
generate double s = sum(x)
chk s[1]
chk s[2]
chk s[3]
chk s[4]
count if s > .
count if s == .
chk x[1]+x[2]
* the same sum on the way through a by-group and in replace
generate g = _n > 2
bysort g: generate double t = sum(x)
count if t > .
replace s = sum(2*x)
count if s > .
* literals and real(); the largest double below "." and negatives stay
chk 9e307
chk 1e999
chk 8.988465674311579e307
* (a minus sign is an operator on the number after it: -9e307 is "." too)
chk -9e307
chk -8.988465674311579e307
foreach t in 9e307 1.7976931348623157e308 1e999 8.988465674311579e307 -9e307 {
    scalar r = real("`t'")
    chk r
}
scalar r = real(" 9e307 ")
chk r
scalar z = 9e307
chk z
local m = 9e307
chk `m'
* matrix operators with the largest double below "."
matrix A = (maxdouble(), 1 \ -maxdouble(), 2)
matrix B = A + A
chk B[1,1]
chk B[2,1]
chk B[1,2]
matrix B = 2*A
chk B[1,1]
chk B[2,2]
matrix B = A*2
chk B[1,1]
matrix B = A/0.5
chk B[1,1]
matrix B = A - (-1)*A
chk B[1,1]
matrix B = A # (I(1)*2)
chk B[1,1]
chk B[1,2]
matrix B = hadamard(A, J(2,2,2))
chk B[1,1]
matrix C = (5e307, 5e307)
matrix B = C * (1 \ 1)
chk B[1,1]
matrix C = (5e307, .a)
matrix B = C * (1 \ 1)
chk B[1,1]
* a missing code written on purpose stays what it is
matrix B = 2*C
chk B[1,2]
matrix input M = (9e307 1 -9e307)
chk M[1,1]
chk M[1,3]
matrix M = (9e307, 1)
chk M[1,1]
* numbers read from text: input, infile and insheet
drop _all
input double v
9e307
1e308
-9e307
.a
end
* only the missing code typed, .a, lies above "."
count if v > .
count if v == .
list
file open f using nums.txt, write text
file write f "v,w" _n "9e307,1" _n "1.5e308,2" _n "8.988465674311579e307,3" _n
file close f
insheet using nums.txt, clear
* only the missing code typed, .a, lies above "."
count if v > .
count if v == .
format v %12.0g
list
file open f using free.txt, write text
file write f "9e307 1" _n "1e400 2" _n "-9e307 3" _n
file close f
infile double a b using free.txt, clear
count if a > .
count if a == .
list
