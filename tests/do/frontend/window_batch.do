* window in batch mode: boxes are not shown; subcommands and their errors
window stopbox note "hi"
display _rc
window stopbox stop
display "a stop box is not shown in batch mode either"
capture noisily window
display _rc
capture noisily window st
display _rc
capture noisily window stopb
display _rc
capture noisily window stopbox
display _rc
capture noisily window wibble
display _rc
* subcommands that open windows are ignored in batch mode
capture noisily window dialog
display _rc
capture noisily window menu append
display _rc
capture noisily wmenu append item sysmenu "Sum" "describe"
display _rc
capture noisily window manage forward results
display _rc
capture noisily window fopen name
display _rc
window push a line for the history
