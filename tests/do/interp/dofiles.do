* a comment line
display "a" /* a block /* nested */ comment */ "b"
display "c" // a line comment
display 10 ///
    + 5
#delimit ;
display "one"
  "two" ;
display "three" ; display "four" ;
#delimit cr
run nest 1
