*! winmac
program winmac
    display "winmac"
end
