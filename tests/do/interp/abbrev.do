di "di is display"
qui di "qui is quietly"
q memory
capture noisily d
e
display "not reached"
