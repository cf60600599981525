* What the server answers, and what the user sees: one case per line.
local site : environment ZANTO_SITE
capture noisily use `site'/gone.dta
display _rc
capture noisily use `site'/moved.dta
display _rc
capture noisily use `site'/private.dta
display _rc
capture noisily use `site'/forbidden.dta
display _rc
capture noisily use `site'/busy.dta
display _rc
* a body shorter than its Content-Length
capture noisily use `site'/short.dta
display _rc
* no Content-Length: read to the end; length 0: an empty file
do `site'/nolen.do
do `site'/empty.do
* a first line "HTTP/1.0 404" with nothing behind the code is not a status line
do `site'/odd.do
* a header line of 3,000 characters
capture noisily use `site'/long.dta
display _rc
* the server says nothing
set timeout2 1
capture noisily use `site'/stall.dta
display _rc
set timeout2 300
* URLs that fail before or at the connection
capture noisily use http://127.0.0.1:1/x.dta
display _rc
capture noisily use http://127.0.0.1:100000/x.dta
display _rc
capture noisily use ftp://127.0.0.1/x.dta
display _rc
capture noisily use http://127.0.0.1?x
display _rc
* the proxy switched on without a proxy host
set httpproxy on
capture noisily use `site'/short.dta
display _rc
set httpproxy off
