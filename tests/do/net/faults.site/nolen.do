display "read to the end"
