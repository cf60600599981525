* random numbers and the seed state
display c(seed)
display %18.0g uniform()
display %18.0g uniform()
set seed 123456789
display c(seed)
display %18.0g uniform()
display %18.0g uniform()
set seed 42
display %18.0g uniform()
set seed -42
display %18.0g uniform()
local s = c(seed)
display %18.0g uniform()
display %18.0g uniform()
set seed `s'
display %18.0g uniform()
display %18.0g uniform()
capture noisily set seed 1e3
display _rc
capture noisily set seed 12 13
display _rc
capture noisily set seed X075bcd151f123bb5159a55e50022865746ae
display _rc
capture noisily set seed
display _rc
