* _byobs score: the linear combination of a one-row matrix's columns at each
* observation, with its options, missing values and operated columns.
set obs 5
generate t = _n
generate x = _n
generate z = 10 - _n
replace x = . in 3
generate double s = -1
matrix coef = (2,3,10)
matrix colnames coef = x z _cons
* 2x + 3z + 10: 39 38 . 36 35
_byobs {
  score s = coef
}
list x z s, noobs
* missval(-1) stands for the missing x: 2(-1) + 3(7) + 10 = 29
_byobs { score s = coef, missval(-1) }
display s[1] " " s[2] " " s[3] " " s[4] " " s[5]
* missvec(): the matching element (100) stands for x: 200 + 21 + 10 = 231
matrix mv = (100,200,300)
_byobs { score s = coef, missvec(mv) missval(-1) }
display s[1] " " s[2] " " s[3] " " s[4] " " s[5]
* a missing missvec() element: the result is the missval value
matrix mv = (.,200,300)
_byobs { score s = coef, missvec(mv) missval(-7) }
display s[1] " " s[2] " " s[3] " " s[4] " " s[5]
* a longer missvec() is used with a note
matrix mv = (100,200,300,400)
_byobs { score s = coef, missvec(mv) }
display s[1] " " s[2] " " s[3] " " s[4] " " s[5]
* the subcommand's condition leaves the other observations alone
replace s = 0
_byobs { score s = coef if z < 8 }
display s[1] " " s[2] " " s[3] " " s[4] " " s[5]
* the group's if and in
replace s = 0
_byobs { score s = coef } if x != 4 in 2/5
display s[1] " " s[2] " " s[3] " " s[4] " " s[5]
* equation(): by name and by number; the default is the first
matrix b2 = (1,5,-2,0.5)
matrix colnames b2 = eq1:x eq1:_cons eq2:z eq2:_cons
_byobs { score s = b2, equation(eq2) }
display s[1] " " s[2] " " s[3] " " s[4] " " s[5]
_byobs { score s = b2, eq(#2) }
display s[1] " " s[2] " " s[3] " " s[4] " " s[5]
_byobs { score s = b2, missval(0) }
display s[1] " " s[2] " " s[3] " " s[4] " " s[5]
* a missing coefficient, and a sum that overflows, become the missval value
matrix bm = (2,.,10)
matrix colnames bm = x z _cons
_byobs { score s = bm, missval(-5) }
display s[1] " " s[2] " " s[3] " " s[4] " " s[5]
matrix big = (8e307,8e307)
matrix colnames big = x z
_byobs { score s = big }
display s[1] " " s[2] " " s[4]
_byobs { score s = big, missval(-9) }
display s[1] " " s[2] " " s[4]
* operated columns: L.x and D.z, with t as the time variable
char _dta[_TStvar] t
sort t
matrix bt = (1,1,100)
matrix colnames bt = L.x D.z _cons
* L.x: . 1 2 . 4; D.z: . -1 -1 -1 -1
_byobs { score s = bt }
display s[1] " " s[2] " " s[3] " " s[4] " " s[5]
_byobs { score s = bt, missval(0) }
display s[1] " " s[2] " " s[3] " " s[4] " " s[5]
* missvec() for operated columns: 50 for L.x, 60 for D.z
matrix mvt = (50,60,0)
_byobs { score s = bt, missvec(mvt) }
display s[1] " " s[2] " " s[3] " " s[4] " " s[5]
* a recursion through an operated column, y = 0.5 L.y + 1; an update after
* the score sees the value just stored: w = 2y
generate double y = .
generate double w = .
matrix br = (0.5,1)
matrix colnames br = L.y _cons
_byobs {
  score y = br, missval(0)
  update w = 2 * y
}
display y[1] " " y[2] " " y[3] " " y[4] " " y[5]
display w[1] " " w[2] " " w[3] " " w[4] " " w[5]
* errors
capture noisily _byobs { score s = nosuch }
display _rc
matrix two = (1,2 \ 3,4)
matrix colnames two = x _cons
capture noisily _byobs { score s = two }
display _rc
matrix mv = (1,2)
capture noisily _byobs { score s = coef, missvec(mv) }
display _rc
capture noisily _byobs { score s = coef, equation(eq9) }
display _rc
matrix bq = (1,2)
matrix colnames bq = q _cons
capture noisily _byobs { score s = bq }
display _rc
capture noisily _byobs { score nosuch = coef }
display _rc
capture noisily _byobs { score s = coef, bogus }
display _rc
