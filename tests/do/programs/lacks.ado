program define notlacks
    display "never called"
end
