* Defining, listing, running and dropping programs
program define hello
    display "hello " `"`0'"'
    display "first:  `1'"
      display "  keeps   inner   blanks"     /* inner blanks collapse outside quotes */
end
hello a "b c"
program define hello
program list hello
program drop
program drop nosuch hello
hello again
program hello2, rclass
    display "hello2"
end
program list hello2
program di
program drop _all
program dir
run big3500
big3500
program drop big3500
run big3501
program dir
run unfinished
program list half
