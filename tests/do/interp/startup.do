display "hello"
