* display: a comma is one blank, two commas in a row none
display "[a",,"b]"
display "[a" , , "b]"
display "[a","b]"
display "[a",,,"b]"
* S_DATE: day in two places, the month, one blank and the year
display length("$S_DATE")
display substr("$S_DATE", 3, 1) == " " & substr("$S_DATE", 7, 1) == " " & real(substr("$S_DATE", 8, 4)) > 2000
