* Loops and if blocks under capture: the body's code reaches _rc, and a
* header that fails passes over its block instead of running it as lines.
capture forvalues i = 1/2 {
    display "in `i'"
    error 459
}
display "forvalues: rc=" _rc
capture noisily foreach v in a b {
    display "`v'"
    nosuchcmd
}
display "foreach: rc=" _rc
capture while 1 {
    error 7
}
display "while: rc=" _rc
quietly capture forvalues i = 1/3 {
    if `i' == 2 exit 9
}
display "quietly capture: rc=" _rc
* headers that fail
capture foreach v of varlist z* {
    display "never"
}
display "foreach varlist: rc=" _rc
capture noisily forvalues i = 1/x {
    display "never"
}
display "forvalues range: rc=" _rc
capture noisily while nosuch > 1 {
    display "never"
}
display "while condition: rc=" _rc
capture noisily if nosuch > 1 {
    display "never"
}
display "if block: rc=" _rc
* the one-line if reports the condition's own error, once
capture noisily if nosuch > 1 display "never"
display "if line: rc=" _rc
* the same inside a program
program body_fails
    capture forvalues i = 1/2 {
        error 9
    }
    display "program forvalues: rc=" _rc
    capture foreach v of varlist z* {
        display "never"
    }
    display "program foreach: rc=" _rc
    capture noisily while nosuch {
        display "never"
    }
    display "program while: rc=" _rc
    capture if nosuch > 1 {
        display "never"
    }
    display "program if: rc=" _rc
end
body_fails
* redefining a program fails at once, before its lines
program p1
    display "one"
end
capture noisily program define p1
display "define: rc=" _rc
p1
