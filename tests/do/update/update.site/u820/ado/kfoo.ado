*! kfoo
program kfoo
    display "kfoo"
end
