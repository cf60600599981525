*! Kbar
program Kbar
    display "Kbar"
end
