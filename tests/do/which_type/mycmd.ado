*! version 1.0 mine
program define mycmd
  display "hi"
end
*!second
* not
*
 *! indented
	*! tabbed
