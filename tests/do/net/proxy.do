* Through a proxy with Basic authorization: the request names the whole URL,
* only the proxy's name is looked up, and a 404 is "host or file not found".
local site : environment ZANTO_SITE
local port : subinstr local site "http://127.0.0.1:" ""
set httpproxyhost 127.0.0.1
set httpproxyport `port'
set httpproxyauth on
set httpproxyuser user
local pw pa:ss
set httpproxypw `pw'
set httpproxy on
file open fh using http://siteonly:8080/x, read text
file read fh line
display `"`line'"'
file close fh
capture noisily do http://siteonly:8080/gone.do
display _rc
* a wrong password: the proxy refuses
set httpproxypw wrong
capture noisily file open fh using http://siteonly:8080/x, read text
display _rc
set httpproxy off
file open fh using proxy.requests, read text
file read fh line
while r(eof) == 0 {
    display `"`line'"'
    file read fh line
}
file close fh
