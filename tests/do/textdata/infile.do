* free-format infile: line ends, commas, quotes, value labels, by variable
infile x y z using lines
list
infile x y z using ragged, clear
list
infile x y z using commas, clear
list
infile x:city using city, automatic clear
list
list, nolabel
label list city
infile x y using byvar, byvariable(2) clear
list
infile x y using byvar2, byvariable(2) clear
list
infile x y using ny, clear
list
infile str10 x y using ny, clear
list
infile x y z using short, clear
list
infile x str5 s y using missing, clear
list
infile x y z using lines in 2, clear
list
infile x y z using lines if y > 2, clear
list
infile _skip x _skip using lines, clear
list
* errors: data in memory, no variables, a missing file, if with byvariable
capture noi infile a using lines
capture noi infile _skip using lines, clear
capture noi infile a using nothere, clear
describe
capture noi infile a using lines if a, byvariable(2) clear
