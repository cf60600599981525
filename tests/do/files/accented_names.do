* File names with accented letters: typed in the system's own characters,
* they reach the files so named in the file system's encoding (UTF-8), and
* the names the file system holds are listed in the system's characters
cd names
* a dataset saved under an accented name outside the program
use "été.dta", clear
list
dir *.dta, wide
* saved and used again under another
generate z = 2*y
save "café.dta"
use "café.dta", clear
list
dir *.dta, wide
* the same name written in UTF-8 (a do-file saved so) reaches the same file
use "cafÃ©.dta", clear
di _N
erase "café.dta"
capture noisily use "café.dta", clear
di _rc
dir *.dta, wide
