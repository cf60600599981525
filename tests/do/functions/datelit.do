display d(15jan1999)
display m(1999m11)
display q(1999q3)
display y(1999)
capture noisily display d(32jan2000)
display _rc
set obs 30
generate t = 119 + _n
format t %tq
capture noisily count if tin(1990q1, 1995q4)
char _dta[_TStvar] t
count if tin(1990q1, 1995q4)
count if twithin(1990q1, 1995q4)
count if tin(, 1990q4)
count if tin(,)
