set obs 4
generate g = cond(_n<=2, 1, 2)
generate x = 5 - _n
sort g
program define showsum, byable(recall)
    marksample touse
    count if `touse'
    display _byindex() " " _bylastcall()
end
by g: showsum
program define sp, sortpreserve
    sort x
    display x[1]
end
sort g x
sp
list
