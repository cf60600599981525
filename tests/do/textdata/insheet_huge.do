* numbers beyond the range of the integer types are read as doubles
file open fh using huge.csv, write replace
file write fh "a,b" _n "22222222222222222222,1" _n "-9.5e300,2" _n
file close fh
insheet using huge.csv, clear
describe
list
