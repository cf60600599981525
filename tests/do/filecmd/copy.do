* copy names what is wrong: a missing source by its own name, a URL as the
* destination with the file layer's refusal.
file open fh using a.txt, write
file write fh "a" _n
file close fh
capture noisily copy nosuch.txt new.txt
display _rc
capture noisily copy nosuch.txt new.txt, replace
display _rc
capture noisily copy nosuch.txt a.txt, replace
display _rc
capture noisily copy a.txt http://127.0.0.1:1/up.txt
display _rc
capture noisily copy a.txt http://127.0.0.1:1/up.txt, replace
display _rc
capture noisily copy a.txt http://127.0.0.1:1/up.txt, append
display _rc
capture confirm file new.txt
display _rc
type a.txt
