postfile h a str3 b int (c d) using pf
post h (1.5) ("abcdef") (300) (-2)
post h (2) ("x") (4) (5)
postclose h
use pf, clear
di _N " " c(k) " " a[1] " " b[1] " " c[1] " " d[1] " " a[2] " " b[2] " " c[2] " " d[2]
postfile h2 x y using pf2
postclose h2
use pf2, clear
di _N " " c(k)
capture noisily postfile h3 x x using pf3
di _rc
postfile h4 byte x y using pf4
capture noisily post h4 (1)
di _rc
capture noisily post h4 (1) (2)
di _rc
capture noisily postclose h4
di _rc
use pf4, clear
di _N
postfile h5 byte q using pf5
post h5 (300)
post h5 (7)
capture noisily post h5 1
di _rc
capture noisily postfile h6 x using pf5
di _rc
use pf5, clear
di _N " " q[1] " " q[2]
