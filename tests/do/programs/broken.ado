program define broken
    display "first"
end
program define broken
    display "second"
end
