exit `1'
display "not reached"
