*! ok
program ok
    display "ok from the site"
end
