* erase, dir and the shell escape (batch mode ignores it)
filefilter nine.txt scratch1.txt, from(9) to(99)
filefilter nine.txt scratch2.txt, from(1) to(1)
dir scratch*.txt, wide
dir scratch1.txt, wide
dir nomatch*.xyz, wide
erase scratch1.txt
capture noi erase scratch1.txt
di _rc
dir scratch*, wide
erase "scratch2.txt"
!echo hello
!!echo hello
shell echo hello
xshell echo hello
