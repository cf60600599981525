do store_cases, nostop
