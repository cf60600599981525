* Installing, installing again, replacing, uninstalling, the tracking file's
* numbers, criteria of ado, and the refusals that leave everything as it was.
local site : environment ZANTO_SITE
net set ado myado
net from `site'
net install abc
* Again: nothing to do.
net install abc
* An installed file that differs is not replaced without replace.
file open fh using myado/a/abc.ado, write replace
file write fh "changed" _n
file close fh
capture noisily net install abc
display _rc
type myado/a/abc.ado
net install abc, replace
type myado/a/abc.ado
* Unique numbers only grow; a shared file outlives one of its owners.
net install p1
net install p2
ado uninstall p1, from(myado)
confirm file myado/s/shared.ado
net install p3
ado dir, from(myado)
ado dir [2], from(myado)
ado dir [*2], from(myado)
ado uninstall [1], from(myado)
ado dir [2], from(myado)
ado dir [*2], from(myado)
* Two packages of one name from two sites.
net install abc, from(`site'/two)
capture noisily ado uninstall abc, from(myado)
display _rc
ado uninstall abc from `site'/two, from(myado)
net install reg, from(`site')
ado, find(regress) from(myado)
ado describe [*2], from(myado)
capture noisily ado uninstall nosuch, from(myado)
display _rc
* Only installation files: nothing to copy; an ancillary file goes to other.
net get p3
net set other other
net get doc
confirm file other/doc.txt
* A locked folder and a damaged tracking file refuse before any copy.
net set ado lockdir
capture noisily net install p3
display _rc
net set ado baddir
capture noisily net install p3
display _rc
* A file named two folders up lands in its letter folder.
net set ado myado
net from `c(pwd)'/local/x/y
net install trav
confirm file myado/e/evil.ado
* An entry whose paths climb out is removed without erasing anything.
ado dir, from(trkdir)
ado uninstall bad, from(trkdir)
type trkdir/zanto.trk
* The tracking file as the installations and removals above left it.
type myado/zanto.trk
