display "runs"
display "never runs"