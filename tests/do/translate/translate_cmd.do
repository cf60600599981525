* translate: choosing the translator, opening the input, the output's flags
* names without an extension need translator()
capture noisily translate noext out.txt
di _rc
capture noisily translate doc.qtx out
di _rc
* the extension is lower-cased: X.QTX and x.qtx both go to the qtx translators
translate X.QTX upper.txt
translate doc.qtx lower.txt
* the window name keeps its case: results2ps is no translator
capture noisily translate @results y.ps
di _rc
capture noisily translate @Graph x.ps, translator(qtx2ps)
di _rc
* a window named as the input of a file translator has no input file
capture noisily translate @gph x.ps, translator(gph2ps)
di _rc
capture noisily translate @ x.ps, translator(qtx2ps)
di _rc
* .hlp maps to .qtx
translate y.hlp y.ps
* an existing output needs replace, written in full; translator() down to t()
capture noisily translate doc.qtx y.ps
di _rc
capture noisily translate doc.qtx y.ps, rep
di _rc
translate doc.qtx y.ps, replace
translate doc.qtx z.ps, t(qtx2ps)
* the input must exist, whatever the translator
capture noisily translate nosuch.qtx out.txt
di _rc
capture noisily translate nosuch.qtx out.txt, translator(Results2txt)
di _rc
capture noisily translate doc.qtx out.txt, translator(qtx2foo)
di _rc
capture noisily translate doc.qtx out.txt, translator(qtx2txt qtx2ps)
di _rc
* missing names and unknown options
capture noisily translate
di _rc
capture noisily translate doc.qtx
di _rc
capture noisily translate doc.qtx out2.txt, frobnicate
di _rc
capture confirm file out2.txt
di _rc
* a graph file that is not one leaves no output
capture noisily translate notgph.gph g.ps
di _rc
capture confirm file g.ps
di _rc
capture noisily translate @Graph g.png
di _rc
capture noisily translate @Graph __PRINT, translator(Graph2png) resx(600)
di _rc
* the text file's lines
type lower.txt
* a stored setting is the run's default and is checked like an option
translator set qtx2txt linesize 300
capture noisily translate doc.qtx wide.txt
di _rc
translate doc.qtx wide.txt, linesize(80) lmargin(0) logo(off)
type wide.txt
translator query qtx2txt
di r(linesize)
