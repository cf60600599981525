* _caller(): the version in force where the running program or do-file was
* called from, whatever version the level itself sets.
program define p
    version 8.2
    display "caller=" _caller() " own=" c(version)
end
program define callp
    version 7
    p
end
version 6
p
version 8.2
callp
* the caller's version at the moment of the call, prefix included
version 7.1
p
version 8.2: p
version 6.05: callp
* a level keeps its own caller across the calls it makes
program define outer
    display "outer before: caller=" _caller()
    version 5
    p
    display "outer after: caller=" _caller() " own=" c(version)
end
version 6
outer
* inside a loop's body or a block the level is still the program's
program define inloop
    version 8.2
    forvalues i = 1/2 {
        display "loop `i': caller=" _caller()
    }
    if 1 {
        display "block: caller=" _caller()
    }
end
version 7
inloop
* do-files: the version of the level that ran them
tempname fh
file open `fh' using sub_caller.do, write replace
file write `fh' `"display "do: caller=" _caller() " own=" c(version)"' _n
file write `fh' "version 8.2" _n
file write `fh' "p" _n
file close `fh'
version 7
do sub_caller.do
version 8.2
do sub_caller.do
program define rundo
    version 6.1
    do sub_caller.do
end
rundo
