* r() at the end of a program level and held results
set obs 3
count
display r(N)
program define empty, rclass
    count
end
empty
display r(N)
program define setsx, rclass
    return scalar x = 42
    return local name "forty two"
end
setsx
display r(x) " " "`r(name)'"
program define notr
    return scalar x = 1
end
notr
display r(x)
_return hold h1
display r(x)
_return hold h1
_return restore h1, hold
display r(x)
_return restore h1
display r(x)
_return restore h1
_return drop h1
_return hold a1
_return hold a2
_return hold a3
_return hold a4
_return hold a5
_return hold a6
_return hold a7
_return hold a8
_return hold a9
_return hold a10
_return hold a11
_return dir
_return drop a4
_return hold b4
_return drop _all
_return dir
_return bogus
