* encode and decode
set obs 4
generate str1 s = "b"
replace s = "a" in 2
replace s = "" in 4
encode s, generate(n)
display n[1] n[2] n[3] n[4]
display "labels: " "`: label n 1'" " " "`: label n 2'"
capture noisily encode s, generate(m) noextend
display _rc
replace s = "c" in 4
replace s = "d" in 3
capture noisily encode s, generate(m) label(n) noextend
display _rc
capture confirm variable m
display _rc
capture noisily encode s, label(n)
capture noisily encode n, generate(m)
encode s, generate(m) label(n)
display m[1] m[2] m[3] m[4]
display "labels: " "`: label n 1'" " " "`: label n 2'" " " "`: label n 3'" " " "`: label n 4'"
decode m, generate(t)
display t[1] t[2] t[3] t[4]
decode m, generate(t2) maxlength(1)
capture noisily decode s, generate(t3)
capture noisily decode y, generate(t3)
generate z = 1
capture noisily decode z, generate(t3)
