* Messages and return codes of object commands
.x = 5
.x = "text"
display `.x'
.string s = 5
.arr = {1,,3}
display "`.arr[1]'|`.arr[2]'|`.arr[3]' n=`.arr.arrnels'"
.bad = {1,2} extra
.bad = {1,2
.p = .point.new
.p.nosuch
.nosuchclass.new
class exit
.p.y = "four"
.e = .p.ref
.p = .e.ref
.arr[0] = 1
.arr[1e10] = 1
.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa = 1
local k `.p.objkey'
class free p e
display "[`.`k'.x']"
.`k'.x = 1
.x.ref_n - 1
display `.x.ref_n'
.x.Arrpush "a"
.p2 = .point.new
.p2.x.classname
.d = 
class nosuchsub
class set foo
class set logging sideways
_cls { set logging on } more
* an array that holds itself cannot be copied; a class cannot derive from itself
.self = {}
.self[1] : .self.ref
.dup = .self
class selfish {
    double x
} , inherit(selfish)
