* decode of labelled values cut by maxlength(); encode with an existing label
set obs 3
generate v = 1
replace v = .a in 2
replace v = . in 3
label define L 1 "a very long label text" .a "missing a"
label values v L
decode v, generate(t) maxlength(10)
display "[" t[1] "][" t[2] "][" t[3] "]"
label define M 5 "a"
generate str1 s = "a"
replace s = "c" in 2
encode s, generate(n) label(M)
display n[1] " " n[2] " " n[3]
