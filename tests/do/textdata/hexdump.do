* hexdump: the dump and the analysis of line ends and characters
set linesize 80
hexdump dos.txt
hexdump dos.txt, analyze
return list
hexdump ext.bin, analyze noextended
di r(format)
hexdump bin.bin, analyze
di r(format)
hexdump empty.txt, analyze
di r(format) " " r(eoleof) " " r(filesize)
* 4,096 zero bytes: the first line and one "*" row
hexdump zeros.bin
hexdump all.bin, from(17) to(48)
hexdump all.bin, from(240) noextended
hexdump all.bin, tabulate to(40)
hexdump all.bin, results noextended
di r(c0) " " r(c255) " " r(c10)
capture noi hexdump all.bin, from(-1)
capture noi hexdump all.bin, from(40) to(20)
capture noi hexdump none.bin
