* fft: forward and inverse transforms of small series worked by hand, real
* and complex input, n(), conjugate symmetry, the sample rules and errors.
set obs 5
generate t = _n
char _dta[_TStvar] t
sort t
generate a = cond(_n==1,1,0) in 1/4
generate b = 1 in 1/4
generate c = cond(_n==2,1,0) in 1/4
fft a in 1/4, gen(ra ia)
fft b in 1/4, gen(rb ib)
fft b in 1/4, gen(rbi ibi) idft
format rb ib rbi ibi %6.3f
list ra ia rb ib rbi ibi
fft c in 1/4, gen(rc ic)
fft c in 1/4, gen(rci ici) idft
fft c in 1/4, gen(r2 i2) n(2)
fft c in 1/4, gen(r9 i9) n(9)
format rc ic rci ici r2 i2 r9 i9 %6.3f
list rc ic rci ici r2 i2 r9 i9
* a real series of odd length: outputs 3 and 4 are conjugates of 2 and 1
generate x = cond(_n==1,3,cond(_n==2,-1,cond(_n==3,4,cond(_n==4,1,-5))))
fft x, gen(rx ix)
format rx ix %9.4f
list x rx ix
display abs(rx[4]-rx[3]) < 1e-12 & abs(ix[4]+ix[3]) < 1e-12 & abs(rx[5]-rx[2]) < 1e-12 & abs(ix[5]+ix[2]) < 1e-12
* complex input: the transform of i times the impulse at 0
generate zr = 0
generate zi = cond(_n==1,1,0)
fft zr zi, gen(rz iz)
list rz iz
* the sample
fft x if _n > 1, gen(rs is)
format rs is %6.3f
list rs is
capture noisily fft x if _n != 3, gen(p q)
display _rc
capture noisily fft x in 2, gen(p q)
display _rc
capture noisily fft x if _n > 9, gen(p q)
display _rc
capture noisily fft x, gen(p)
display _rc
capture noisily fft x, gen(p q r)
display _rc
capture noisily fft x, gen(p q) n(0)
display _rc
capture noisily fft x
display _rc
capture noisily fft, gen(p q)
display _rc
capture noisily fft x a b, gen(p q)
display _rc
capture noisily fft x, gen(rx q)
display _rc
generate s = "s"
capture noisily fft s, gen(p q)
display _rc
capture noisily fft a, gen(p q)
display _rc
* gaps and panels
replace t = 4 in 3
replace t = 5 in 4
replace t = 6 in 5
sort t
capture noisily fft x, gen(p q)
display _rc
replace t = 3 in 3
replace t = 4 in 4
replace t = 5 in 5
generate id = cond(_n<3,1,2)
sort id t
char _dta[_TSpanel] id
capture noisily fft x, gen(p q)
display _rc
fft x if id == 2, gen(p q)
list id t x p q
char _dta[_TSpanel]
char _dta[_TStvar]
capture noisily fft x, gen(p2 q2)
display _rc
describe, short
