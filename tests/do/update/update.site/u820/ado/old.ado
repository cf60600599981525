*! old
program old
    display "old"
end
