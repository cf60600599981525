* Control statements, typed into a do-file and inside programs
forvalues i = 1/3 {
    display "i=`i'"
}
forvalues i = 10(-5)0 {
    display "i=`i'"
}
forvalues i = 1 3 to 7 {
    display "i=`i'"
}
forvalues i = 5 4: 3 {
    display "i=`i'"
}
forvalues i = 1(0)5 {
    display "never"
}
forvalues i = 3/1 {
    display "never"
}
display "after an empty range: [`i']"
forvalues i = 1e16(1)2e16 {
    display "a step too small to change the value ends the loop: `i'"
}
foreach w in plain "two words" `"say "hi""' {
    display `"[`w']"'
}
local list a b
foreach w of local list {
    display "`w'"
    local list `list' c
    if "`w'" == "c" continue, break
}
global glist x y
foreach w of global glist {
    display "`w'"
}
set obs 1
generate v1 = 1
generate v2 = 2
foreach v of varlist v* {
    display "`v'"
}
foreach v of newlist n1 n2 {
    display "`v'"
}
foreach v of varlist nosuch {
    display "never"
}
foreach w in a b c {
    display "`w' then `ferest()'"
}
foreach n of numlist 1/3 10(5)20 {
    display "`n'"
}
foreach n of numlist 1 2 x {
    display "never"
}
local k 0
while `k' < 3 {
    local k = `k' + 1
    display "k=`k'"
}
{
    display "in a plain block"
}
continue
local w forvalues
`w' j = 1/2 {
program define flow
    local n 0
    while `n' < 5 {
        local n = `n' + 1
        if `n' == 2 {
            continue
        }
        else if `n' == 4 continue, break
        display "n=`n'"
    }
    if 0 {
        display "false branch"
        if 1 {
            display "nested in false branch"
        }
    }
    else {
        display "else branch"
    }
    if 1 display "single-line if"
    if 0 display "never"
end
flow
program define badclose
    if 1 {
        display "inside"
    } display "text after the brace"
end
badclose
program define noclose
    if 1 {
        display "inside"
end
noclose
program define ifelse
    if 1 else display "x"
end
ifelse
program define fails
    forvalues i = 1/3 {
        display "i=`i'"
        if `i' == 2 error 459
    }
    display "not reached"
end
fails
program define stops
    foreach w in a b c {
        if "`w'" == "b" exit
        display "`w'"
    }
    display "not reached"
end
stops
display "after stops"
