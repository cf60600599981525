* odbc against the SQLite ODBC driver: listings, load, insert, update, exec, sqlfile
odbc list
odbc query testdsn
odbc describe people
odbc load, table(people)
describe
list
di born[1] " " born[3]
* the remembered data source; if and in count result rows
odbc load if age > 35, table(people) clear
list
odbc load in 2/3, table(people) clear
list
odbc load person = name yr = born, exec("SELECT * FROM people WHERE age < 40") clear sqlshow
list
* names that are not variable names, types that are not supported
odbc load, table("First table") clear lowercase
describe
odbc load pic name2 = 2nd, table("First table") clear
list
odbc load, table("First table") clear allstring
describe
* errors of load
capture noisily odbc load, table(people)
di _rc
capture noisily odbc load, table(people) exec("SELECT 1") clear
di _rc
capture noisily odbc load, clear
di _rc
capture noisily odbc load nosuch, table(people) clear
di _rc
* insert, update and the names the system puts into SQL
drop _all
set obs 2
gen str10 name = "O'Brien"
replace name = "Ann" in 2
gen double x = 1.25
replace x = . in 1
gen byte id = _n
odbc insert, table(t2) create sqlshow
odbc exec("SELECT name, x, id FROM t2")
return list
replace x = 7.5 in 1
odbc update x, table(t2) where(id) sqlshow
odbc exec("SELECT x FROM t2 WHERE id = 1")
odbc insert id name if id == 2, table(t2) as(x name) insert
odbc exec("SELECT count(*) FROM t2 WHERE x = 2")
odbc insert, table("t3""; DROP TABLE people; --") create
odbc exec("SELECT count(*) FROM people")
return list
capture noisily odbc insert, table(t2) create overwrite
di _rc
capture noisily odbc update x, table(t2)
di _rc
* exec of a statement without result columns; sqlfile
odbc exec("CREATE TABLE t4 (a TEXT)")
return list
odbc sqlfile("statements.sql"), loud
odbc exec("SELECT a FROM t4")
* failures: a data source that does not exist, dialogs, passwords under debug
capture noisily odbc query nosuchdsn
di _rc
return list
capture noisily odbc query testdsn, dialog(Prompt)
di _rc
capture noisily odbc query testdsn, dialog(prompt)
di _rc
set debug on
odbc describe people, password(secret)
set debug off
capture noisily odbc
di _rc
capture noisily odbc frobnicate
di _rc
