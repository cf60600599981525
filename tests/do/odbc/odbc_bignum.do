* A driver's double at or above "." is ".", as every number read from
* outside is; numbers below it and negatives stay
odbc load, table(big) dsn(bigdsn)
count if v > .
count if v == .
format v %12.0g
list
