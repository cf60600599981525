* list: observation-number widths and the display layout
set obs 999
generate x = _n
list x in 998/999
set obs 1000
replace x = _n
list x in 999/1000
drop in 3/1000
forvalues i = 1/13 {
    generate double v`i' = `i'
    format v`i' %8.0g
}
set linesize 79
list v1-v13 in 1, fast
list v1-v3 in 1/2, display
list v1-v3 in 1/2, display noheader
list v1-v3 in 1/2, display header divider
capture noisily list v1-v13, display ALLOC2(20)
display _rc
list v1 v2 in 1, display DEBUG
