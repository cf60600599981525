* insheet: delimiter, names and types found from the data
insheet using auto.csv
describe
list
insheet using names.csv, clear
describe
list
insheet using numbers.csv, clear
describe
insheet a b c using numbers.csv, clear double
describe
list
insheet using semicolon.txt, delimiter(";") clear
list
* errors leave an empty dataset
capture noi insheet using both.csv, clear
describe
capture noi insheet a b using numbers.csv, clear
capture noi insheet using numbers.csv, clear tab comma
capture noi insheet using numbers.csv, comma delimiter(";") clear
capture noi insheet double(a b c) using numbers.csv, clear
* a generated file: the values Python's csv module reads from it
insheet using sample.csv, clear
describe
quietly do sample_check
di "the values agree"
