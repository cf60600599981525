display "profile ran"
