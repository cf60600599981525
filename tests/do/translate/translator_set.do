* translator set and reset: the readers of each kind of setting, their
* messages, and resets (a graph translator's reset is its partner's and the
* graph preferences' too)
capture noisily translator set txt2ps pagewidth 5
di _rc
translator set txt2ps pagesize custom
capture noisily translator set txt2ps pagewidth 0.5
capture noisily translator set txt2ps pageheight 21
translator set txt2ps pagewidth 1
translator set txt2ps pageh 20
translator query txt2ps
* a named size shows its own dimensions; the stored ones come back with custom
translator set log2ps pagesize a4
translator query log2ps
translator set log2ps pagesize custom
translator query log2ps
capture noisily translator set log2ps pagesize exe
di _rc
translator set log2ps pagesize EXEC
di "`r(pagesize)'"
translator query log2ps
di "`r(pagesize)' `r(pagewidth)' `r(pageheight)'"
* integers have no range; reals do
translator set qtx2txt lmargin 500
translator set qtx2txt linesize -3
capture noisily translator set qtx2txt linesize abc
di _rc
capture noisily translator set qtx2txt linesize
di _rc
capture noisily translator set qtx2txt linesize 4 5
di _rc
capture noisily translator set qtx2ps lmargin 21
capture noisily translator set qtx2ps lmargin wide
capture noisily translator set qtx2ps fontsize 9.5
translator query qtx2txt
* switches and texts
capture noisily translator set qtx2txt header
di _rc
capture noisily translator set qtx2txt header maybe
di _rc
translator set qtx2txt header off
translator set qtx2txt headertext "A header" and what follows is ignored
translator set qtx2txt user `"compound "quoted" user"'
capture noisily translator set qtx2txt projecttext plain
di _rc
translator set qtx2txt projecttext "12345678901234567890123456789012345678901234567890123"
translator query qtx2txt
* colours of the qtx translators
translator set Results2prn cust1_link_color 10 20 30
capture noisily translator set Results2prn cust1_link_color 0 0 300
di _rc
capture noisily translator set Results2prn cust1_link_color -1 0 0
capture noisily translator set Results2prn cust1_link_color 0 0
di _rc
capture noisily translator set Results2prn cust1_link_color 0 x 0
translator set Results2prn cust2_hilite_under on
translator set Results2prn cust2_error_bold off
translator set Results2prn scheme CUSTOM2
translator query Results2prn
capture noisily translator set Results2prn scheme custom
di _rc
capture noisily translator set log2prn scheme color
di _rc
translator set qtx2prn scheme color
translator set qtx2prn fontsize 8
capture noisily translator set qtx2prn pagesize letter
di _rc
capture noisily translator set txt2ps cust1_link_color 1 2 3
di _rc
* graph translators: the forms of each
capture noisily translator set Graph2ps preview on
di _rc
translator set Graph2eps preview on
translator set Graph2ps scheme whitebg
capture noisily translator set Graph2ps scheme whit
translator set gph2ps orientation l
capture noisily translator set gph2ps orientation sideways
capture noisily translator set gph2ps orientation
translator set gph2ps xsize 3.5
capture noisily translator set gph2ps xsize 0.4
translator set gph2ps fontface "Courier"
capture noisily translator set Graph2prn cmyk on
di _rc
translator set Graph2prn mag 150
translator set gph2wmf resx 96
capture noisily translator set gph2wmf lmargin 1
di _rc
translator query Graph2ps
translator query Graph2eps
translator query gph2prn
translator query Graph2wmf
* resets
translator reset Graph2ps
translator query gph2ps
translator reset gph2eps
translator reset gph2prn
translator reset Graph2emf
translator query Graph2eps
translator query Graph2prn
translator query Graph2wmf
translator reset qtx2txt
translator reset Results2prn
translator reset log2ps
translator query log2ps
* Graph2png and Graph2tif take any setting and change nothing
translator set Graph2png anything at all
translator reset Graph2tif
* the command's own refusals
capture noisily translator set qtx2ps
di _rc
capture noisily translator set
di _rc
capture noisily translator set foo header on
di _rc
capture noisily translator set qtx2ps colour red
di _rc
capture noisily translator reset
di _rc
capture noisily translator reset Foo
di _rc
capture noisily translator Set qtx2ps header on
di _rc
