* set keywords with their own checks: scheme, haverdll, the proxy settings
capture noisily set scheme nosuch
display _rc
capture noisily set scheme 1bad
display _rc
set scheme mine, perm
display c(scheme)
capture noisily set haverdll nosuch.so
display _rc
set haverdll scheme-mine.scheme
set httpproxyhost proxy.test
set httpproxyport 3128
set httpproxyuser someone
set httpproxypw abcde
display c(httpproxypw) "|" c(httpproxyuser) "|" c(httpproxyhost) "|" c(httpproxyport)
query network
set httpproxy on, noinit
display c(httpproxy)
set httpproxy off
set maxdb 20
display c(maxdb)
capture noisily set maxdb 2
set more 5
display c(more)
query output
capture noisily set more 5, perm
set more on
capture noisily set varwindow float
display _rc
set varwindow float, perm
display c(varwindow)
display c(xptheme)
set xptheme off, perm
display c(xptheme)
set cmdtitle off
set getsockopt off
set reventries 60
set linegap 3
display c(cmdtitle) c(getsockopt) " " c(reventries) " " c(linegap)
set timeout1 30
display c(timeout1)
set profiling on
display c(profiling)
display "`.__profile.classname'"
set profiling off
* what set ..., permanently stored for the next start
type .config/settings
