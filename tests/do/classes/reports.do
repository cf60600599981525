* Describe and inspect reports, the list of global names and the store dump
.p = .point.new
.p.x = 3
.p.Declare string label = "a label longer than fifteen"
class inspect p
return list
class inspect p.label
return list
.arr = {1,,"three"}
class inspect arr
return list
class inspect class p
class inspect class point
class inspect classtype
class toplevel
return list
class toplevel, dots noclasstype
return list
debug class, type(6)
debug class, top
debug class, summary
return list
class free context
debug class, summary
return list
debug
