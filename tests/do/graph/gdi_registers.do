* gdi registers read back through the macro function gdi(), and the
* messages of bad gdi lines
gdi init 6 4 255 255 255
display "`gdi(xmetric)' `gdi(ymetric)' `gdi(xsize)' `gdi(ysize)'"
gdi xtransform = ln
gdi xbeta = 1/8
display "`gdi(xtransform)' `gdi(ytransform)' [`gdi(nonesuch)'] `gdi(xbeta)'"
capture noisily gdi init 30 4 0 0 0
display _rc
capture noisily gdi init 6 4 0 0 0, nosuch
display _rc
capture noisily gdi textangle = 400
display _rc
capture noisily gdi symbol = s
display _rc
capture noisily gdi frobnicate
display _rc
capture noisily gdi scattervalue 0 1 2 3 abc
display _rc
set obs 3
gen x = _n
gen str3 s = "abc"
serset create x s
capture noisily gdi scattervalue 0 1 1 1 abc
display _rc
capture noisily gdi scattervalue 0 1 1 2 %9.2f
display _rc
capture noisily gdi scattervalue 0 1 1 3
display _rc
gdi scattervalue 0 1 1 2 %-5s
gdi moveto . 5
gdi natscale 0 97 5
display r(min) " " r(max) " " r(n) " " r(delta)
gdi end
