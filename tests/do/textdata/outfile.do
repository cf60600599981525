* outfile and outsheet: layouts, lines ended by CR LF, read back
program define showfile
    args name
    tempname fh
    file open `fh' using `name', read
    file read `fh' line
    while r(eof) == 0 {
        di `"|`line'|"'
        file read `fh' line
    }
    file close `fh'
    quietly hexdump `name', analyze
    di "lines " r(lnum) ", CR LF pairs " r(DOS)
end
input float x str5 s y
1.5 "ab" 1
. "xyz" 2
-3 "" .b
end
label define yl 1 "one" 2 "two"
label values y yl
outfile using o1
showfile o1.raw
outfile using o1, comma replace
showfile o1.raw
outfile using o1, comma missing replace
showfile o1.raw
outfile using o1, wide noquote nolabel rjs replace
showfile o1.raw
outfile using o1, fjs replace
showfile o1.raw
outfile s using o1, runtogether replace
showfile o1.raw
capture noi outfile using o1, runtogether replace
capture noi outfile using o1, rjs fjs replace
capture noi outfile using o1, dictionary comma replace
capture noi outfile using o1
outsheet using o2
showfile o2.out
outsheet using o2, comma nolabel noquote replace
showfile o2.out
outsheet x y using o2, nonames replace
showfile o2.out
* numbers are written with a period whatever set dp says
set dp comma
outsheet x using o2, replace
showfile o2.out
set dp period
* many variables wrap at 78 characters unless wide
drop _all
set obs 2
forvalues i = 1/12 {
    gen double v`i' = `i' * 1000000 + _n
}
outfile using o3
showfile o3.raw
outfile using o3, wide replace
showfile o3.raw
* a dictionary and its data read back
outfile using o4, dictionary
showfile o4.dct
drop _all
infile using o4
list v1 v7 v12
