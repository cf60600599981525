* A class file changed on disk is read again only after discard
tempname f
file open `f' using ver.class, write replace
file write `f' "version 8" _n "class ver {" _n "    double n = 1" _n "}" _n
file close `f'
.v1 = .ver.new
display `.v1.n'
file open `f' using ver.class, write replace
file write `f' "version 8" _n "class ver {" _n "    double n = 2" _n "}" _n
file close `f'
.v2 = .ver.new
display `.v2.n'
class free v1 v2
.v3 = .ver.new
display `.v3.n'
discard
class toplevel
display "[`r(list)']"
.v4 = .ver.new
display `.v4.n'
