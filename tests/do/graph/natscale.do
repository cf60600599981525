* round axis ticks: _natscale and _tsnatscale
program natline
    _natscale `0'
    di "`0': " r(n) " " r(min) " " r(max) " " r(delta)
end
natline 0 50 5
natline 5 -5 5
natline 3 3 5
natline . 7 5
natline 7 .a 5
natline . . 5
natline 0 1 0
natline 0 1 5.4
natline -17 4 4
natline 1234 98765 8
natline .013 .87 3
_natscale 0 100 5
return list
foreach bad in "0 1" "0 1 ." "a 1 5" "0 1 5 6" "0 1 5,"  {
    capture noisily _natscale `bad'
    di _rc
}
* time-series scales
capture noisily _tsnatscale 0 10 5
di _rc
capture noisily _tsnatscale 0 10 5, daily monthly
di _rc
capture noisily _tsnatscale 0 10 5 daily
di _rc
capture noisily _tsnatscale 0 10, daily
di _rc
* yearly data over one year: whole years
_tsnatscale 0 1 5, yearly
return list
_tsnatscale 1950 2000 5, y
return list
* daily data: a list of days (the first days of months here)
_tsnatscale 0 100 5, daily
return list
_tsnatscale 0 730 5, d
di "`r(list)'"
* monthly, quarterly, half-yearly and weekly data
_tsnatscale 0 100 5, monthly
return list
_tsnatscale 0 40 5, quarterly
return list
_tsnatscale 0 40 5, halfyearly
return list
_tsnatscale 0 104 5, weekly
return list
* no width: one tick
_tsnatscale 7 7 5, daily
return list
* many wanted ticks: never more than 100 listed
_tsnatscale 0 20000 150, daily
local w : word count `r(list)'
di r(n) " `w'"
_tsnatscale 0 3000 200, weekly
di r(n) " " r(delta)
