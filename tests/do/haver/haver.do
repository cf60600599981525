* haver through the stand-in library: describe, use, time spans, frequencies
capture noisily set haverdll nosuchlib.so
di _rc
set haverdll dlx.so
haver describe annual.hdb
haver describe GDP using annual.hdb, detail
haver use annual.hdb
describe
list in 9/15
di _N " " time[1] " " time[_N]
capture noisily haver use annual.hdb
di _rc
haver use annual.hdb, clear hmissing(-99)
list in 12/15
haver use annual.hdb, clear fill
di _N
* time spans: period codes asked of the library
haver use annual.hdb, clear tin(1990,1995)
list
haver use quarterly.hdb, clear tin(1990q1,1990q4)
list
haver use quarterly.hdb, clear twithin(1990q1,1990q4)
list
haver use Q2 using quarterly.hdb, clear tin(,1991q2)
list
capture noisily haver use quarterly.hdb, clear tin(1991q1,1990q1)
di _rc
capture noisily haver use quarterly.hdb, clear tin(1990q1,1990q4) twithin(1990q1,1990q4)
di _rc
capture noisily haver use quarterly.hdb, clear hmissing(abc)
di _rc
* daily series drop weekends unless fill; a weekly series on its weekday
haver use D using daily.hdb, clear
list
haver use D using daily.hdb, clear fill
di _N
haver use W using daily.hdb, clear tin(05jan2004,25jan2004)
list
* names, frequencies, the time variable, library failures
capture noisily haver use GDP CPI NOSUCH using annual.hdb, clear
di c(k)
capture noisily haver use 1abc using names.hdb, clear
list
capture noisily haver use time using names.hdb, clear
di c(k) " " _N
list
capture noisily haver use time t using names.hdb, clear
di _rc
haver use time t using names.hdb, clear tvar(year)
list
capture noisily haver use 1abc M using names.hdb, clear
di _rc
capture noisily haver use BAD using names.hdb, clear
di _rc " " _N " " c(k)
capture noisily haver use HUGE using names.hdb, clear
di _rc
capture noisily haver use ODD using names.hdb, clear
di _rc
capture noisily haver use nosuch.hdb, clear
di _rc
capture noisily haver
di _rc
capture noisily haver list annual.hdb
di _rc
* every request the library received
program showrequests
    args file
    tempname f
    file open `f' using `file', read
    file read `f' line
    while r(eof) == 0 {
        di "`line'"
        file read `f' line
    }
    file close `f'
end
showrequests annual.hdb.requests
showrequests quarterly.hdb.requests
showrequests daily.hdb.requests
