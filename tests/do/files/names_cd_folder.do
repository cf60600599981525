* Two folders whose names differ only in how often their letter is in
* UTF-8: after cd to one, every command reads and writes in that one
cd "m_Ã©"
pwd
set obs 1
gen x = 1
save "x.dta"
log using "y.log", text
log close
dir, wide
use "x.dta", clear
di _N
local here : pwd
cd ..
cd "`here'"
dir, wide
cd ..
cd "m_é"
dir, wide
