* keyword search over fixture index files (zanto1.key, zanto2.key)
global S_ADO "."
search reg
return list
* re is shorter than the three letters reg-ression asks for
search re
display r(matches)
search reg, exact
display r(matches)
search regression, exact nodetail
display r(matches)
* "of" is a stop word; "time-series" is two keywords
search regression of the mean
search time-series
* both keywords, or one of them
search robust linear
display r(matches)
search robust linear, or noseparate
search leverage, krb
search reg, faq
search reg, historical nodetail
search rreg, entry
search team, author
search twoe
search lastone
lookup lastone
capture noisily search
display _rc
capture noisily search reg, using(long)
display _rc
capture noisily search reg, using(nosuch)
display _rc
capture noisily search reg, bogus
display _rc
capture noisily search reg, net
display _rc
capture noisily search reg, net exact
display _rc
