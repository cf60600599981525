* A graph drawn in batch mode: the Graph window and its bitmap exist
* without a view; update and sleep pump, the end completes the graph
gdi init 6 4 255 255 255
gdi linergb = 0 0 0
gdi penchange
forvalues i = 1/250 {
  quietly gdi line `=`i'*100' 0 `=`i'*100' 20000
}
gdi update
gdi sleep 20
gdi end
display "done"
