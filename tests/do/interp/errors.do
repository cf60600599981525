capture noisily foo
capture noisily 1x
capture foo
display _rc
capture noisily error 2.6
display _rc
capture noisily error -4
display _rc
capture noisily error 101
Display 1
