* Tables of summary statistics: tabulate with summarize() and oneway.
drop _all
set obs 7
gen g = 1 + (_n > 3) + (_n > 6)
gen y = _n * 1.5
gen w = mod(_n, 3) + 1
tabulate g, summarize(y)
* Obs. appears with weights; a single-observation cell has sd 0
tabulate g [aw=w], summarize(y)
tabulate g, summarize(y) means
tabulate g, summarize(y) nomeans
gen h = mod(_n, 2)
label variable h "a label long enough to move the word of"
tabulate g h, summarize(y)
tabulate g h, summarize(y) nostandard nofreq
* a long label of the response: "of" and the label go to a second title line
label variable y "the response, with a label of quite some length"
tabulate g h, summarize(y) nofreq
* 376 cells are too many
drop _all
set obs 376
gen g = _n
gen y = _n
capture noisily tabulate g, summarize(y)
display _rc
