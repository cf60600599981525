* log translate, texman, html and webhtml
set linesize 255
log using out
display as result "x & y" _n "{hline 20}"
display "{help summarize}"
log close
log translate out
confirm file out.log
capture noisily log translate out
display _rc
log translate out, replace
capture noisily log translate out.qtx
display _rc
log translate out.qtx copy
log texman out tex, book
log html out
log webhtml out web, yebf
confirm file web.html
capture noisily log translate missing
display _rc
capture noisily log translate out again, ll(20)
display _rc
capture noisily cmdlog translate out
display _rc
