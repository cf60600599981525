set linesize 79
capture noisily set linesize 30
capture noisily set LINESIZE 80
set linesize 60
display c(linesize)
set rmsg on, perm
set rmsg off
set dp comma
display %9.2f 1.5
set dp period
capture noisily set more 5, perm
capture noisily set obs -1
set obs 3
set obs 3
