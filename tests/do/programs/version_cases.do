* The version setting and prefix
version
display _result(1)
version 8.3
version 9
version 10
version 0.5
version 7, missing
version
version 7
version
version 6.05
version
version 8.2
version 7: display "under " _caller()
version
version 7: error 459
version
capture version 7: error 459
version
program define v7prog
    version 7
    if 1 { display "first line of the block"
        display "last line of the block" } display "ignored"
    forvalues i = 1/2 { display "i=`i'"
    }
    if 1 display "single line"
end
v7prog
version
version 8.2, born(1 Jan 2004)
version 8.2, born(1 Jan 2099)
version 8.2, born(32 Foo 2004)
set trace on
program define traced
    display "traced `1'"
end
traced abc
set trace off
