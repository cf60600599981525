* A class whose destructor makes instances of its own class: they are
* refused at once instead of each drop starting two more
.o = .selfdrop.new
class free o
display _rc
class toplevel
display "[`r(list)']"
* Another instance is made and dropped the same way
.o2 = .selfdrop.new
class free o2
class toplevel
display "[`r(list)']"
