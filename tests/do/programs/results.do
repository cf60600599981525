do results_cases, nostop
