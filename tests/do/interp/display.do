display 2+2
di _dup(3) "x"
capture display _char(256)
display _rc
display %9.2f 1/3
display %10s "abcd" "|"
display %-10s "abcd" "|"
display %~10s "abcd" "|"
display "a" _skip(3) "b" _n "c"
display _dup(3) _dup(2) "y"
display "x" _continue
display "y"
quietly display "not shown"
display abs(-3) + 1
