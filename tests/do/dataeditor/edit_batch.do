* The Data Editor and Browser in a batch run: a note, nothing changes.
set obs 3
generate x = _n
edit
browse x if x > 1
edit x, nolabel
edit nosuchvar
display _rc
capture noisily browse, badoption
display _rc
describe, short
