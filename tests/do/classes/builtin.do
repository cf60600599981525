do builtin_cases, nostop
