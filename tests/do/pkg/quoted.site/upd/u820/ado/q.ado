program q
    display "q from the web"
end
