* debug, more and beep
debug
debug Memory
debug nosuch
debug obstest
set obs 5
generate x = -_n
sort x
debug obstest
debug sizes
debug term
capture noisily more x
display _rc
more
beep
capture noisily beep now
display _rc
capture noisily debug class, nosuchoption
display _rc
debug class
