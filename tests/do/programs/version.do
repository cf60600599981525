do version_cases, nostop
