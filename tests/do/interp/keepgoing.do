display "in keepgoing"
error 3
display "still in keepgoing"
