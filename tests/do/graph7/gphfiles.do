* Old-graph files: graph using, _asis save and _asis use.
version 7
* three files in a 2 x 2 grid, the lower right cell empty
graph using a b c, saving(grid3)
* margin(50): each cell half as high and wide, centred
graph using a b c, margin(50) saving(grid50)
* titles and a version-1 file with every kind of record
graph using a, title("Combined") saving(one)
* every file is checked before anything is drawn
cap noi graph using a v33, saving(mixed)
di _rc
cap confirm file mixed.gph
di _rc
cap noi graph using v9
di _rc
cap noi graph using v70
di _rc
cap noi graph using v6
di _rc
cap noi graph using three
di _rc
cap noi graph using nosuch
di _rc
cap noi graph using a, margin(51)
di _rc
* damaged files: an unknown opcode erases the saving() file
cap noi graph using a bad, saving(badout)
di _rc
cap confirm file badout.gph
di _rc
cap noi graph using cut
di _rc
cap noi graph using zero
di _rc
* remembered: a bare graph replays the files again
graph using a b
graph
* _asis: save the current graph, refuse to replace, use an as-is file
_asis save saved
cap noi _asis save saved
di _rc
_asis save saved, replace
cap noi _asis use saved
di _rc
cap noi _asis use grid3
di _rc
cap noi _asis use three
di _rc
cap noi _asis use v9
di _rc
cap noi _asis use v70
di _rc
cap noi _asis use a
di _rc
cap noi _asis open saved
di _rc
gdi init 6 4 255 255 255
gdi linergb = 0 0 0
gdi penchange
gdi line 100 100 20000 20000
gdi end
_asis save gdi1
_asis use gdi1
_asis save gdi2
gphtype gdi1.gph
gphtype gdi2.gph
