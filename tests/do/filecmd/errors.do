* messages and return codes of the file command
capture noisily file open 1bad using x.txt, read
di _rc
capture file open fh using nothere.txt, read
di _rc
capture noisily file open fh using x.txt
di _rc
file open fh using t.txt, write
capture noisily file open fh using t2.txt, write replace
di _rc
capture file open fh2 using t.txt, write
di _rc
capture noisily file read fh line
di _rc
capture noisily file set fh byteorder 1
di _rc
capture noisily file write fh _column
di _rc
capture noisily file write fh _char(256)
di _rc
capture noisily file write fh %9.2q (1)
di _rc
capture noisily file write fh nonsense
di _rc
capture noisily file seek fh 100
di _rc
file close fh
capture noisily file close fh
di _rc
capture noisily file frobnicate
di _rc
file open a using t.txt, write append
capture noisily file seek a tof
di _rc
file close a
file open r using t.txt, read
capture noisily file write r "x"
di _rc
file close r
file open b using b.bin, write binary
capture noisily file write b %3bu (1)
di _rc
capture noisily file write b %4s (1)
di _rc
capture noisily file write b %1bu ("x")
di _rc
capture noisily file set b byteorder 3
di _rc
file close b
file close _all
