* A site whose package files climb above it: each is refused before any
* file is fetched, and nothing of this machine is read or installed.
local site : environment ZANTO_SITE
net set ado myado
net set other other
net from `site'
foreach p in getsecret insecret platsecret zero {
    capture noisily net describe `p'
    display _rc
    capture noisily net get `p'
    display _rc
    capture noisily net install `p', all
    display _rc
}
* A file one level up from a folder of the site is fetched from the site.
net cd sub
capture noisily net install deep
display _rc
net install ok
* An update site whose contents name a file above it.
capture noisily update ado, from(`site'/upd) into(updinto) force
display _rc
