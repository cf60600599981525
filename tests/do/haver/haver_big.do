* A value the library hands over at or above "." is ".", as every number read
* from outside is; numbers below it, negatives and the library's own missing
* value (1e9, which becomes "." or hmissing()) keep their meaning
set haverdll dlx.so
haver use big.hdb
count if BIG > .
count if BIG == .
format BIG %12.0g
list
