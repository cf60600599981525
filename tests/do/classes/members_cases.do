* Member programs: class exit, Super, inheritance, new, destructor, macroexpand
.b = .base.new
display "`.b.x' `.b.z' `.b.label' made=`.b.made'"
.b2 = .base.new 5
display "`.b2.x' made=`.b.made'"
display `.b.half'
display "`.b.expr'|[`.b.nothing']|`.b.early'"
display `"`.b.quoted'"'
.b.x = -1
display "`.b.early'"
.self = .b.self
display "`.self.classname' `.self.x'"
.a = .b.arr
display "`.a.arrnels' `.a[2]'"
.d = .derived.new
display "`.d.x' `.d.z' `.d.s' `.d.label' made=`.d.made'"
display "`.d.who'"
display "`.d.named'"
display "`.d.hello'"
display "`.d'"
display "`.d.isofclass base' `.base.isofclass derived'"
class free d
.d2 = .derived.new 9
.d3 = .d2
.d3.x = 4
display "`.d2.x' `.d3.x'"
class free d2 d3
.b.nosuch 1 2
class pgmdir derived
return list
