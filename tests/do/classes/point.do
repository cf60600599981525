* The point class of a class file on the ado path, end to end
.p = .point.new
.p.x = 3
.p.y = 4
display `.p.norm'
* a copy keeps its own values
.q = .p
.q.x = 1
display `.p.x' " " `.q.x'
* a reference reaches the same object
.r.ref = .p.ref
.r.x = 7
display `.p.x' " " `.p.norm'
.p.tags[3] = "c"
display "`.p.tags.arrnels' `.p.tags[3]'"
display "`.p.classname' `.p.isa' `.p.x.isa' `.p.tags.objtype'"
display cls(".p.x") * 2 " " scls(".p.tags[3]")
