* clist lays strings out in their display formats: width and justification
set obs 2
generate str5 s = "ab"
replace s = "abcde" in 2
generate x = _n
format s %-12s
clist
format s %12s
clist
format s %-9s
clist, noobs
format s %-3s
clist
