* filefilter: line-end conversions, escapes, results and refusals
filefilter dos.txt unix.txt, from(\W) to(\U)
return list
di _result(1) " " _result(2) " " _result(3)
filefilter unix.txt back.txt, from(\U) to(\W)
di r(occurrences) " " r(bytes_from) " " r(bytes_to)
checksum back.txt
checksum dos.txt
filefilter nine.txt a.txt, from(\049d) to(\BS)
filefilter nine.txt b.txt, from(\32h\33h) to("")
di r(occurrences) " " r(bytes_from) " " r(bytes_to)
filefilter nine.txt c.txt, from(x) to(y)
di r(occurrences)
checksum c.txt
filefilter nine.txt d.txt, from("") to(y)
capture noi filefilter nine.txt e.txt, from(\256d) to(y)
capture noi filefilter nine.txt e.txt, from(\4ah) to(y)
capture noi filefilter nine.txt e.txt, from(\41x) to(y)
capture noi filefilter nine.txt e.txt, from(\A) to(y)
capture noi filefilter nine.txt e.txt, from(a)
capture noi filefilter nine.txt e.txt, to(a)
capture noi filefilter nine.txt a.txt, from(1) to(2)
capture noi filefilter nine.txt a.txt, from(1) to(\4ah) replace
confirm file a.txt
filefilter nine.txt a.txt, from(1) to(2) replace
capture noi filefilter nine.txt ./nine.txt, from(1) to(2) replace
capture noi filefilter nine.txt nine.txt, from(1) to(2) replace
capture noi filefilter none.txt e.txt, from(1) to(2)
