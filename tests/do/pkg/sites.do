* Moving between sites: from, cd, link, their argument checks, the table of
* contents' version and availability lines, and package descriptions.
local site : environment ZANTO_SITE
net from `site'
net cd sub
net cd ..
capture noisily net cd .x
display _rc
capture noisily net link nosuch
display _rc
net link other
net from `site'
capture noisily net from mydir
display _rc
capture noisily net from `site'/nosuch
display _rc
net set ado myado
net query
capture noisily net from `site'/v12
display _rc
net from `site'/vabc
capture noisily net from `site'/off
display _rc
net from `site'
net describe files
foreach p in badg many needs trav1 trav2 {
    capture noisily net describe `p'
    display _rc
}
capture noisily net bogus
display _rc
