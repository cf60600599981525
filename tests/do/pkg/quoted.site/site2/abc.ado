program abc
    display "abc of site2"
end
