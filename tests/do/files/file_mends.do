* Messages given as paragraphs are rendered, not shown as markup
set obs 2
generate k = 1
sort k
save twokeys, replace
drop _all
set obs 1
generate k = 1
sort k
capture noisily _merge k using twokeys, uniqusing
display "rc=" _rc
capture noisily describe nosuch using twokeys
display "rc=" _rc
capture noisily describe n* using twokeys
display "rc=" _rc
* describe using replaces the results of the data in memory
generate a = 2
generate b = 3
describe
describe using twokeys, nodate
return list
* save with replace notes a file that was not there
save fresh, replace
save fresh, replace
* an old-release file: its label, then the name repair, then the sort
* warning naming the repaired variable
use old106, clear
list
* postutil
postfile h1 a str10 b using posted, replace
postfile h2 x using posted2, replace every(1)
post h1 (1) ("first")
postutil dir
postutil describe h1
postutil d h2
capture noisily postutil describe nosuch
display "rc=" _rc
capture noisily postutil dir extra
display "rc=" _rc
capture noisily postutil bogus
display "rc=" _rc
postutil clear
postutil dir
use posted, clear
list
