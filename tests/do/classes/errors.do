do errors_cases, nostop
