* Coefficient references in expressions: _b[], _coef[], _se[], the
* equation in front, abbreviations, _b[/eq], and their errors.
drop _all
set obs 2
gen x = _n
capture noisily display _b[x]
display _rc
capture noisily display _se[x]
display _rc
matrix b = (1.5, -2, 3)
matrix colnames b = xa xb _cons
matrix V = (4, 0, 0 \ 0, 9, 0 \ 0, 0, .25)
matrix rownames V = xa xb _cons
matrix colnames V = xa xb _cons
ereturn post b V
display _b[xa] " " _coef[xa] " " _se[xa] " " _b[_cons] " " _se[_cons]
display _b[xb]*2 + _se[xb]
capture noisily display _b[x]
display _rc
display _b[_c]
capture noisily display _b[nosuch]
display _rc
capture noisily display _b[xa
display _rc
capture noisily display _b[[xa]]
display _rc
generate double t = _b[xa] * x + _b[_cons]
list t
* equations
matrix b = (1, 2, 3, 4)
matrix colnames b = eq1:x eq1:_cons eq2:x sigma:_cons
matrix V = (1, 0, 0, 0 \ 0, 4, 0, 0 \ 0, 0, 9, 0 \ 0, 0, 0, 16)
matrix rownames V = eq1:x eq1:_cons eq2:x sigma:_cons
matrix colnames V = eq1:x eq1:_cons eq2:x sigma:_cons
ereturn post b V
display [eq1]_b[x] " " [eq1][x] " " [eq1]x " " _b[eq1:x] " " [eq1]_coef[x]
display [eq2]_b[x] " " [#2]x " " _b[eq2:x] " " [eq2]_se[x] " " _se[eq2:x]
display _b[/sigma] " " [sigma]_b[_cons] " " _se[/sigma]
display _b[x]
capture noisily display [eq1]_b[eq1:x]
display _rc
capture noisily display [nosuch]_b[x]
display _rc
capture noisily display _b[nosuch:x]
display _rc
capture noisily display [eq1]_b[
display _rc
capture noisily display [eq1
display _rc
ereturn clear
capture noisily display [eq1]x
display _rc
