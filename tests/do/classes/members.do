do members_cases, nostop
