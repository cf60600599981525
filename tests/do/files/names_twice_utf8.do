* A name written in UTF-8 whose letters read one byte a character are
* UTF-8 again: every command reaches the file of exactly that name, and
* the file whose name is the letter once in UTF-8 stays as it was
cd one
set obs 2
gen x = _n
save "u_Ã©.dta"
use "u_Ã©.dta", clear
di _N
capture noisily save "u_Ã©.dta"
di _rc
save "u_Ã©.dta", replace
copy "u_Ã©.dta" "c_Ã©.dta"
use "c_Ã©.dta", clear
erase "c_Ã©.dta"
capture noisily erase "c_Ã©.dta"
di _rc
log using "l_Ã©.log", text
log close
dir ?_*, wide
