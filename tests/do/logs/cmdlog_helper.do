* a comment line of the helper
display "from the helper"
  local y = 2
