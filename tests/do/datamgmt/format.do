* format, order and move
set obs 2
generate a = 1
generate b = 2
generate str5 s = "x"
generate c = 3
format a b %6.2f
format %9.3f c
capture noisily format s %9.0g
capture noisily format a %9s
capture noisily format a s %9.0g
capture noisily format a b
capture noisily format a %bogus
format s %-5s
display a[1] " " c[1]
char a[pos] "a"
char b[pos] "b"
char s[pos] "s"
char c[pos] "c"
order c s
char list
move b c
char list
capture noisily move a
capture noisily move a b c
order a a b
char list
capture noisily order nosuch
