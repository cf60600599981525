* Each reading of c(jitterseed) draws the next seed of the graph jitter
* generator, in an expression and in a macro alike (reference values:
* jitterseed_ref.py).
display c(jitterseed)
display "`c(jitterseed)'"
local s = c(jitterseed)
display `s'
display mod(c(jitterseed), 2)
