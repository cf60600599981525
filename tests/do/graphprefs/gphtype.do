* gphtype: the kind of a .gph file from its first bytes
foreach f in asis asis8 old v6 order3 nomagic live livecrlf live1 live2 livelong livefits livehuge zanzibar {
    di "`f': " _c
    gphtype `f'.gph
}
gphtype using asis.gph
gphtype using "my graphs/live copy.gph"
gphtype "my graphs/live copy.gph"
* files too short or missing, and bad syntax
capture noisily gphtype short.gph
di _rc
capture noisily gphtype nosuch.gph
di _rc
capture noisily gphtype
di _rc
capture noisily gphtype using
di _rc
capture noisily gphtype asis.gph, detail
di _rc
capture noisily gphtype asis.gph if 1
di _rc
