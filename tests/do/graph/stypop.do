* style lists built from style files along the ado path
global S_ADO `"d1;"d2";BASE"'
stypop populate .__STYLES color
local n = `.__STYLES.color.arrnels'
forvalues i = 1/`n' {
    di `"`i'. `.__STYLES.color[`i']' | `.__STYLES_LABEL.color[`i']'"'
}
* built once: files added later are seen only after stypop clear
file open h using d2/color-added.style, write
file close h
stypop populate .__STYLES color
di `.__STYLES.color.arrnels'
stypop clear .__STYLES
capture noisily di `.__STYLES.color.arrnels'
stypop pop .__STYLES color
di `.__STYLES.color.arrnels' " `.__STYLES.color[22]'"
* another extension
stypop populate .__MORE color .txt.style
di "`.__MORE.color[1]' `.__MORE.color.arrnels'"
* a long list name: its first 26 characters name the labels
stypop populate abcdefghijklmnopqrstuvwxyz1234 color
di "`.abcdefghijklmnopqrstuvwxyz_LABEL.color[1]'"
* where a style file is, or may be written
sysdir set BASE mybase
stypop stylefile color white
return list
stypop stylefile color local
return list
stypop stylefile color nothere
return list
* a personal folder that does not exist yet is made, with its missing
* parents, and the new style file may be written there
sysdir set PERSONAL fresh/ado/personal
stypop stylefile color nothere
return list
file open h using `"`r(filename)'"', write
file write h "label New" _n
file close h
stypop stylefile color nothere
return list
* one that cannot be made (a file stands where a folder should be)
file open h using blocker, write
file close h
sysdir set PERSONAL blocker/zanto/personal
stypop stylefile color nothere
return list
* syntax
foreach c in "" foo "populate" "populate l" "populate l c .x more" "clear" "clear a b" "stylefile c" "populate abcdefghijklmnopqrstuvwxyz1234567 c" {
    capture noisily stypop `c'
    di _rc
}
