* regular expressions
display regexm("1999-07-15","([0-9]+)-([0-9]+)")
display regexs(1)
display regexs(2)
display regexs(0)
display regexr("a.b.c","\.","-")
display "[" regexr("abc","abc","") "]"
display regexm("abc","(")
display regexm("abc","a**")
display regexm("aaa","(a)*")
display regexs(1)
display "[" regexs(10) "]"
display regexm("x[1]","x\[1\]")
display regexm("-","[a-]")
display regexm("abc","^b")
