* temporary files are made where no one else can put a link in their way
set obs 3
gen x = _n
tempfile a b c
file open fh using `"`a'"', write replace
file write fh "through file" _n
file close fh
outsheet using `"`b'"', replace
save `"`c'"'
preserve
drop _all
restore
* the names, for the check afterwards: one folder inside the shared one
file open nf using names.txt, write replace
file write nf `"`a'"' _n `"`b'"' _n `"`c'"' _n
file close nf
* what was written is there to read back
file open fh using `"`a'"', read
file read fh line
file close fh
di `"`line'"'
insheet using `"`b'"', clear
list
use `"`c'"', clear
list
