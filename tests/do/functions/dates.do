* dates
display mdy(1,15,1999)
display mdy(2,29,1900)
display dow(0)
display week(mdy(12,24,2001))
display doy(mdy(12,31,2000))
display date("15jan1999","dmy")
display date("january 15, 1999","mdy")
display date("1/15/99","mdy")
display date("1/15/99","md19y")
display date("1/15/21","mdy",2020)
display monthly("1999m11","ym")
display quarterly("1999q3","yq")
display weekly("2004w7","yw")
display yearly("99","y",2020)
display dofw(52)
display yq(1999.5,1)
display %td 0
display %tq 158
display "[" %tm 0 "]"
display "[" %-tm 0 "]"
display "[" %dM_d,_CY 14259 "]"
display %tdD/N/Y 0
set obs 2
generate str12 s = "15jan1999" in 1
replace s = "31feb1999" in 2
generate d = date(s, "dmy")
format d %td
list
