do dialog_cases, nostop
