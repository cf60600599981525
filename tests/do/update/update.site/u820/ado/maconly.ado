*! maconly
program maconly
    display "maconly"
end
