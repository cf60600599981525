* haver without the library: the message, and a new try on the next command
capture noisily haver describe annual.hdb
di _rc
capture noisily haver describe annual.hdb
di _rc
