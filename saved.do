label define yn 1 `"again"', modify
label define yn 2 `"no way"', modify
label define yn 5 `""', modify
label define yn .a `"miss"', modify
