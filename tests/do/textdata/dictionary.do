* infile with a dictionary: every line of the dictionary is echoed
infile using implied, using(implied)
list
describe
infile using twolines, clear
list
infile using lrecl, using(lrecl) clear
list
infile using inline, clear
describe
list
capture noi infile using badname, clear
describe
* infix on the command line and in a dictionary file
infix str name 1-10 age 11-12 sex 13 using people, clear
describe
list
capture noi infix x1-x3 1-7 using people, clear
infix x1-x3 1-6 using lrecl, clear
list
infix 2 lines 1: a 1-2 2: b 1-3 using twolines, clear
list
infix using people, clear
list
