* serset blocks through the file command
input byte b int i long l float f double d str5 s
1 -2 300000 1.5 -.125 "abcde"
. .b 7 . 1e200 "x"
end
format d %10.3f
serset create b i l f d s, omitnothing
file open h using blk.bin, write binary
file sersetwrite h
file close h
serset clear
file open h using blk.bin, read binary
file sersetread h
file close h
return list
local v : serset varnames
di "`v'"
foreach w in type format min max {
    local line
    forvalues j = 1/6 {
        local t : serset `w' `j'
        local line `line' `t'
    }
    di "`w': `line'"
}
forvalues i = 1/2 {
    di serset(1,`i') " " serset(2,`i') " " serset(3,`i') " " serset(4,`i') " " %12.0g serset(5,`i') " " strserset(6,`i')
}
* nothing is written while no serset is current
serset discard
file open h using none.bin, write binary
file sersetwrite h
file close h
file open h using none.bin, read binary
file read h %1b c
di r(eof)
file close h
* a block of a big-endian writer: numbers reversed, strings as they are
file open h using big.bin, write binary
file set h byteorder 1
file write h %1bu (1) %4bs (3) %4bs (2)
file write h %1bu (252) %1bu (255) %1bu (3)
file write h %54s "n" %54s "x" %54s "str"
file write h %12s "%8.0g" %12s "%9.2f" %12s "%3s"
file write h %8z (-5) %8z (0.25) %8z (.)
file write h %8z (70) %8z (1e-3) %8z (.)
file write h %2bs (-5) %8z (0.25) %3s "abc"
file write h %2bs (70) %8z (1e-3) %3s "z"
file close h
file open h using big.bin, read binary
file sersetread h
file close h
di r(N) " " r(k) " " r(id)
forvalues i = 1/2 {
    di serset(1,`i') " " serset(2,`i') " " strserset(3,`i')
}
local m : serset max x
di "`m'"
* blocks that cannot be held
program badblock
    args order nv no t1
    file open h using bad.bin, write binary replace
    file write h %1bu (`order') %4bs (`nv') %4bs (`no')
    if "`t1'" != "" {
        file write h %1bu (`t1') %54s "v" %12s "%9.0g" %8z (0) %8z (1)
        file write h %8z (1)
    }
    file close h
    file open h using bad.bin, read binary
    capture noisily file sersetread h
    di _rc
    file close h
end
badblock 2 101 1
badblock 2 -1 1
badblock 2 1 -1
badblock 2 1 1 247
badblock 2 1 3 255
badblock 2 0 0
file open h using empty.bin, write binary
file close h
file open h using empty.bin, read binary
capture noisily file sersetread h
di _rc
file close h
* the handle must be open the right way round
file open h using blk.bin, read binary
capture noisily file sersetwrite h
di _rc
capture noisily file sersetread h more
di _rc
file close h
