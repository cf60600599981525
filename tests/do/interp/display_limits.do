* _dup counts are multiplied in 64 bits and bounded; a macro target stops at its limit
di _dup(3) _dup(2) "ab"
capture noisily di _dup(400) _dup(400) _dup(400) _dup(400) "x"
di _rc
capture noisily di _dup(400) _dup(400) _dup(400) _dup(400) _dup(400) _dup(400) _dup(400) _dup(400) "x"
di _rc
local m : display _dup(400) _dup(400) _dup(400) "y"
local n : length local m
di `n'
local m : display _dup(400) _dup(400) _dup(400) _char(65)
local n : length local m
di `n'
di _dup(3) _skip(2) "|"
