* translator query: the list of translators in six groups (without Graph2png
* and Graph2tif, nothing saved), the tables of each kind of settings with the
* factory values saved in r(), and the refusals
translator query
return list
translator query qtx2ps
return list
di ("`r(headertext)'" == "")
translator query qtx2txt
translator query log2prn
translator query Results2prn
translator query Graph2ps
translator query gph2eps
translator query Graph2prn
translator query gph2emf
return list
capture noisily translator query Graph2png
di _rc
capture noisily translator query Graph2tif
di _rc
capture noisily translator query foo
di _rc
capture noisily translator query Qtx2ps
di _rc
translator q txt2ps
capture noisily translator quer
capture noisily translator
di _rc
capture noisily translator list
di _rc
capture noisily translator settings qtx2ps
di _rc
