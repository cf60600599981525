program define abc
    display "abc ran"
end
