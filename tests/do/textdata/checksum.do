* checksum: the CRC and length of cksum, shown, saved and checked
checksum nine.txt
return list
di _result(1) " " _result(2) " " _result(3)
checksum using empty.txt
checksum nine.txt, save
program define showsum
    tempname fh
    file open `fh' using `1', read
    file read `fh' line
    di "`line'" "|" r(eof)
    file close `fh'
end
showsum nine.sum
capture noi checksum nine.txt, save
checksum nine.txt, save replace
checksum dos.txt, saving(other.sum)
showsum other.sum
capture noi checksum dos.txt, saving(other.sum)
checksum dos.txt, saving(other.sum, replace)
capture noi checksum nine.txt, replace
capture noi checksum absent.txt
