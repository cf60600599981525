part line
