* extended macro functions
set obs 3
generate x = _n
generate str4 s = "a"
local w : word count a "b c" d
display "`w'"
local w : word 2 of a "b c" d
display "[`w']"
local l a b a c b
local r : list uniq l
display "[`r']"
local r : list dups l
display "[`r']"
local A a b
local B b c
local r : list A | B
display "[`r']"
local r : list A & B
display "[`r']"
local r : list A === B
display "[`r']"
local r : list sizeof l
display "[`r']"
local r : permname x, length(8)
display "[`r']"
generate x1 = 1
local r : permname x, length(8)
display "[`r']"
local r : permname newname
display "[`r']"
local r : type s
display "[`r']"
local r : format x
display "[`r']"
local r : label yesno 5
display "[`r']"
local r : label yesno 5, strict
display "[`r']"
local t "a cat"
local r : subinstr local t "a" "the", all word count(local k)
display "[`r'] [`k']"
local r : length local t
display "[`r']"
local r : piece 2 4 of "abc def ghi"
display "[`r']"
capture noisily local r : dir "no_such_folder" files "*"
display _rc
local r : dirsep
display "[`r']"
display "[`:word 3 of a b c']"
capture noisily local r : nosuchfunction
display _rc
display "[`:nosuchfunction']"
local r : _length "iii"
display "[`r']"
local r : _length "MMM"
display "[`r']"
local r : _length
display "[`r']"
