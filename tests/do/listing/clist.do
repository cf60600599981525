* clist: line and block layouts
set obs 3
generate x = _n
generate double y = _n / 4
generate str15 s = "abcdefghijklmno"
label define xl 1 one
label values x xl
clist
clist, nolabel noobs
clist in 2, display
set linesize 79
forvalues i = 1/10 {
    generate v`i' = `i'
}
clist v1-v10 in 1
clist v1-v10 in 1, nodisplay
set obs 1000
clist x in 1000
