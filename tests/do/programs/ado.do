do ado_cases, nostop
