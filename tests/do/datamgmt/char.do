* char: define (plain, quoted, compound-quoted), list, rename with conflicts
set obs 1
generate a = 1
generate b = 2
char _dta[note1] "first note"
char a[unit] `"in "cm""'
char define a[other] plain text
char list
char b[x] "1"
char a[x] "2"
capture noisily char rename a b
char rename a b, replace
char list b[]
char a[unit]
char list a[]
capture noisily char bogus
char b[other]
char list b[]
capture noisily char a[x] "unbalanced
capture noisily char nosuch[x] "1"
capture noisily char rename a
capture noisily char rename a b b
