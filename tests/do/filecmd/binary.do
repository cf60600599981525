* binary writes in both byte orders and reads back
file open b using b.bin, write binary
file write b %1bu (300) %1bs (300) %1b (300) %1bu (-5) %1bs (-300)
file set b byteorder 1
file write b %2bu (258) %4bs (-2)
file set b byteorder lohi
file write b %2bu (258) %4s "abcdefgh" %4s "ab" _dup(2) %1bu (55)
file seek b query
di r(loc)
file close b
file open b using b.bin, read binary
file read b %5s s1
di length("`s1'")
file seek b 13
file read b %4s t1 %4s t2
di "`t1'|`t2'|" r(eof)
file read b %4s t3
di "`t3'|" r(eof)
file seek b eof
di r(loc)
file seek b tof
di r(loc)
file close b
* read and write on one handle
file open rw using rw.bin, read write binary
file write rw %4s "wxyz"
file seek rw query
di r(loc)
file seek rw 0
file read rw %4s back
di "`back'|" r(eof)
file query
file close rw
