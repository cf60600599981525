program define helper
    display "global helper"
end
