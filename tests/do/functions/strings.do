* string functions
display strpos("abc","")
display strpos("","a")
display indexnot("abc","ab")
display "[" substr("abcdef",-2,.) "]"
display "[" substr("abc",-9,2) "]"
display "[" substr("abc",2,.) "]"
display "[" subinstr("a b a","a","x",.) "]"
display "[" subinstr("a b a","a","x",1) "]"
display "[" subinword("ab a","a","x",.) "]"
display "[" subinstr("abc","","x",.) "]"
display "[" word("  one two  three",-1) "]"
display "[" word("one",2) "]"
display wordcount("  one two  three")
display "[" proper("HELLO wORLD 2nd") "]"
display "[" trim("  a  ") "]"
display "[" reverse("abc") "]"
display real("1,000")
display real(" 1e3 ")
display real(".b")
display "[" string(.5,"%9.2f") "]"
display "[" string(1234567) "]"
display "[" string(1,"%q") "]"
display "[" char(65.9) + char(0) "]"
display match("a*c","a\*c")
display match("abc","a\*c")
display match("abc","?b?")
display inrange("b","","c")
display inrange("","a","z")
display inlist("b","a","b")
display "[" plural(2,"box","+es") "]"
display length("abc")
