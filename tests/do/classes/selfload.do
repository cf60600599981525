* A damaged class file that asks for its own class while it is being loaded
* (two new instances in a macro, before a body that fails): the load ends
* once, with its error, instead of running the file again within itself
capture noisily .o = .selfload.new
display _rc
* Asked again, it fails again the same way
capture .o = .selfload.new
display _rc
* Other classes still load
.p = .point.new
.p.x = 3
.p.y = 4
display `.p.norm'
