* generate under by: a string of automatic width widens in any group
set obs 5
generate g = _n > 2
sort g
by g: generate s = cond(g, "longer text", "a")
by g: generate str t = cond(g, "b", "group zero text")
by g: generate str2 u = cond(g, "xyz", "ab")
describe s t u
list
