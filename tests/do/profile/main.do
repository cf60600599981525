display "main ran"
