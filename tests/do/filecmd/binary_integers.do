* Every integer format, signed and unsigned, of each size, written and read
* back: a value is truncated toward zero and held within the type's range,
* and a missing value is written as the type's largest value.
file open n using ints.bin, write binary
foreach f in 1bs 2bs 4bs 1bu 2bu 4bu {
    foreach v in -1e10 -40000 -129 -1.7 0 1.9 200 70000 5e9 . {
        file write n %`f' (`v')
    }
}
file close n
file open n using ints.bin, read binary
foreach f in 1bs 2bs 4bs 1bu 2bu 4bu {
    local line "`f':"
    forvalues i = 1/10 {
        file read n %`f' x
        local line "`line' `=string(x, "%12.0g")'"
    }
    di "`line'"
}
file read n %1bu x
di r(eof)
file close n
