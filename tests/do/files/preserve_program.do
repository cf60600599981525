set obs 3
generate x = _n
program define p
    preserve
    drop in 1/2
    count
end
p
count
capture noisily restore
