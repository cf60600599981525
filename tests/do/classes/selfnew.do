* A class whose new program makes instances of its own class: the inner
* instance is refused at once instead of each one starting two more
class toplevel
display "[`r(list)']"
capture noisily .o = .selfnew.new
display _rc
* Nothing of it is left: no object o, no object kid
class toplevel
display "[`r(list)']"
* Refused again the same way
capture .o = .selfnew.new
display _rc
* A new program that makes an instance of another class, twice in a row
.h = .holder.new
.h2 = .holder.new
display `.h.b.x' " " `.h2.b.x' " " `.h.b.made'
class toplevel
display "[`r(list)']"
* A new program may make an instance of its own class with other arguments:
* four links are made
.c = .chain.new 3
display `.c.n' " " `.c.made'
