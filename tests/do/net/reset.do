* A connection reset in the middle of the body is a receive error: the
* server is asked once, not again.
local site : environment ZANTO_SITE
capture noisily use `site'/big.dta
display _rc
file open fh using reset.requests, read text
file read fh line
while r(eof) == 0 {
    display `"`line'"'
    file read fh line
}
file close fh
