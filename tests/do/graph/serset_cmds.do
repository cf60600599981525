* the serset subcommands: choosing, listing, loading back, sorting, dropping
input y x str3 s
3 30 "c"
1 10 "a"
2 . "b"
end
format y %6.2f
serset create y x s
serset create x
serset
return list
* choosing the current serset
serset 0
di r(N) " " r(k) " " r(id)
serset set 1
di r(id)
capture noisily serset 5
di _rc
local id : serset id
di "`id'"
capture noisily serset set 2000
di _rc
capture noisily serset foo
di _rc
capture noisily serset set
di _rc
* listing: the one current before is current again
serset dir
local id : serset id
di "`id'"
* the extended macro function
serset 0
foreach w in varnames N k id {
    local r : serset `w'
    di `"`w': `r'"'
}
foreach w in min max varnum type format {
    local r : serset `w' y
    local t : serset `w' 3
    di `"`w': `r' | `t'"'
}
foreach f in "N extra" "varnum nothere" "varnum 4" "nonsense" "type" {
    capture noisily local r : serset `f'
    di _rc
}
* sorting: by the named variables, ties keep their order
serset sort x
forvalues i = 1/3 {
    di serset(1,`i') " " serset(2,`i') " " strserset(3,`i')
}
serset sort s y
di strserset(3,1) strserset(3,2) strserset(3,3)
capture noisily serset sort nothere
di _rc
capture noisily serset sort 1 2 3 1 2 3 1 2 3 1 2
di _rc
* loading back: names from the serset, the data must be saved or cleared
capture noisily serset use
di _rc
serset use, clear
return list
describe
list
* names: dots become underscores, a taken name gets a number, "__" names
* become temporary names
serset create s y
preserve
gen gdp = _n * 100
gen L_gdp = -1
gen abcdefghijklmnopqrstuvwxyz123456 = 5
gen __tmp = 9
gen t = _n
char _dta[_TStvar] t
sort t
serset create L_gdp L.gdp gdp abcdefghijklmnopqrstuvwxyz123456 abcdefghijklmnopqrstuvwxyz123456 __tmp, omitnothing
serset use, clear
di "`r(varnames)'"
list
restore
serset 0
* another id for the current serset
serset reset_id 7
serset dir
capture noisily serset reset_id 1
di _rc
capture noisily serset reset_id 2000
di _rc
capture noisily serset reset_id x
di _rc
serset reset_id 7
* written back and closed: none current, the serset kept
serset discard
serset
return list
serset dir
* dropping
serset 7
serset drop
capture noisily serset drop
di _rc
serset drop 0/1999
serset dir
serset create y
serset create y
serset create y
serset drop _all
serset dir
capture noisily serset drop _all now
di _rc
capture noisily serset drop 1/2000
di _rc
capture noisily serset drop a
di _rc
capture noisily serset clear 1
di _rc
capture noisily serset dir 1
di _rc
* commands that need a current serset
foreach c in use sort "summarize y" discard "reset_id 3" "create_xmedians y x" "create_cspline y x" {
    capture noisily serset `c'
    di _rc
}
* discard drops every serset
serset create y x s
serset create y
discard
serset dump
