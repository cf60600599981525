* A data set and a do-file fetched from the loopback site, and the request
* the client sent for the data set, exactly as the server received it.
local site : environment ZANTO_SITE
use `site'/d.dta
list
do `site'/hello.do
file open fh using request.requests, read text
file read fh line
while r(eof) == 0 {
    display `"`line'"'
    file read fh line
}
file close fh
