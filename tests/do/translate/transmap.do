* transmap: the factory mapping, queries, definitions in slot order,
* removal, chaining, eleven extensions, and the refusals
transmap query
transmap query .hlp
return list
transmap query .do
return list
transmap q hlp
transmap define .HLP .txt
transmap query
transmap def .hlp
transmap query
transmap query .hlp
return list
* a new mapping takes the first free slot
transmap define .xyz .qtx
transmap query
* an extension already mapped gets the new extension in its own slot
transmap define .xyz .txt
transmap query
* slot order decides chains
transmap define a b
transmap define b c
transmap query
transmap define .xyz
transmap define .HLP
transmap define .a
transmap define b
transmap define b c
transmap define a b
transmap query
* eleven distinct extensions
transmap define e1 x
transmap define e2 x
transmap define e3 x
transmap define e4 x
transmap define e5 x
transmap define e6 x
transmap define e7 x
transmap define e8 x
capture noisily transmap define e9 x
di _rc
transmap define e8 y
transmap query .e8
* removal of every mapping
transmap define b
transmap define a
forvalues i = 1/8 {
    transmap define e`i'
}
capture noisily transmap query
di _rc
* refusals
capture noisily transmap define 123456789012345678901234567890123 x
di _rc
capture noisily transmap define x 123456789012345678901234567890123
di _rc
transmap define 12345678901234567890123456789012 x
transmap query
capture noisily transmap foo
di _rc
capture noisily transmap
di _rc
capture noisily transmap define
di _rc
capture noisily transmap de x y
di _rc
