* do and run options: nostop after delay, in either order; a refused option
* list leaves later do and run lines alone
do keepgoing, delay nostop
do keepgoing, nostop delay
capture noisily do keepgoing, bogus
display "rc=" _rc
capture noisily do keepgoing, nostop stray(1)
display "rc=" _rc
do keepgoing, nostop
run keepgoing, nostop d
display "done"
