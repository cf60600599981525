* label dir lists the label created or changed most recently first, whatever
* the change: a label above all others added, one in between, a modified one
label define a 1 "a"
label define b 1 "b"
label define c 1 "c"
label dir
di "`r(names)'"
label define a 2 "a2", add
label dir
di "`r(names)'"
label define b 3 "b3" 4 "b4", add
label dir
di "`r(names)'"
label define c 0 "c0", add
label dir
di "`r(names)'"
label define a 1 "one", modify
label dir
di "`r(names)'"
* many labels above the others (the table grows), then a refused change
forvalues i = 5/400 {
    label define b `i' "b`i'", add
}
label dir
di "`r(names)'"
capture noisily label define c 1 "again", add
di _rc
label dir
di "`r(names)'"
label list a
