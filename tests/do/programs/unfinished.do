program define half
    display "never stored"
