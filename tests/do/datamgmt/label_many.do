* labels added one command at a time, thousands of them
forvalues i = 1/3000 {
    label define many `i' "l`i'", add
}
quietly label list many
di r(k) " " r(min) " " r(max)
set obs 3
gen x = _n * 1000
label values x many
di "`: format x'"
forvalues i = 3001/3010 {
    label define many `i' "a much longer label `i'", add
}
di "`: format x'"
label define many 2000 "two thousand", modify
label define many 5000 "five thousand", add
quietly label list many
di r(k) " " r(min) " " r(max)
di "`: label many 2000' `: label many 3005' `: label many 5000'"
save many, replace
label drop _all
use many, clear
quietly label list many
di r(k) " " r(min) " " r(max)
di "`: label (x) 2000' `: label many 1' `: label many 3010'"
