* gprefs: the window settings and the colour schemes
gprefs q window
return list
gprefs que blackbg
di "`r(pen1_color)'|`r(pen1_thick)'|`r(symmag_O)'"
* the link list, then the words that are refused
gprefs query
foreach bad in "query custom" "query customs" "query win2" "set custom" "set foo x" "reset foo" "frobnicate" "que" "res" "se window xsize 2" {
    capture noisily gprefs `bad'
    di "`bad' -> " _rc
}
foreach bad in "" "reset" "set" "set window" "set custom1" {
    capture noisily gprefs `bad'
    di "`bad' -> " _rc
}
* window settings: range, abbreviations, invalid options; the record keeps
* its value after a failed set
capture noisily gprefs set window xsize 25
di _rc
capture noisily gprefs set window xsize .4
di _rc
capture noisily gprefs set window ysize abc
di _rc
capture noisily gprefs set window xsize
di _rc
quietly gprefs query window
di "xsize still `r(xsize)', ysize still `r(ysize)'"
gprefs set window xs 5
gprefs set win ysiz 2.5
gprefs set window xsize 20
capture noisily gprefs set window foo 1
di _rc
capture noisily gprefs set window x 5
di _rc
capture noisily gprefs set window xsize 5 6
di _rc
gprefs set window scheme WhiteBG
capture noisily gprefs set window scheme custom
di _rc
capture noisily gprefs set window schem custom1
di _rc
gprefs set window fontface "Courier New"
capture noisily gprefs set window fontface Courier
di _rc
gprefs set window usegph off
capture noisily gprefs set window usegphsize maybe
di _rc
capture noisily gprefs set window usegphsize
di _rc
gprefs set window displayt on
gprefs set window zantof on
gprefs set window update
gprefs q window
* custom schemes
gprefs set custom2 pen3_color 10 20 30
capture noisily gprefs set custom2 pen3_color 10 20
di _rc
capture noisily gprefs set custom2 pen3_color 10 x 30
di _rc
capture noisily gprefs set custom2 pen3_color 10 20 30 40
di _rc
quietly gprefs query custom2
di "pen3 still `r(pen3_color)'"
gprefs set custom2 pen3_c 1 2 3
capture noisily gprefs set custom2 pen3_ 1 2 3
di _rc
gprefs set custom2 background_c 300 -1 7
gprefs set custom2 pen9_t 4
gprefs set custom1 symmag_o 150
capture noisily gprefs set custom1 SYMMAG_O 150
di _rc
capture noisily gprefs set custom1 symmag_ 150
di _rc
capture noisily gprefs set custom1 symmag_all 1.5
di _rc
gprefs set custom1 usepens off
gprefs query custom2
gprefs query custom1
di "`r(symmag_o)'|`r(symmag_O)'"
* reset: custom3 gets the monochrome colours again, custom2 the white
* background's
gprefs set custom3 background_color 1 2 3
gprefs set custom3 pen5_color 200 100 50
gprefs set custom3 symmag_T 10
gprefs reset custom2
gprefs reset custom3
gprefs query custom3
di "`r(pen5_color)'|`r(background_color)'|`r(symmag_T)'"
gprefs query custom2
di "`r(pen3_color)'|`r(background_color)'"
gprefs reset window
gprefs query window
