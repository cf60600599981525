do loops_cases, nostop
