* type of a text file: the lines shown and the bytes of a text log and of a
* markup log, for each way of showing the file
quietly log using t.txt, text replace
type f2.txt
type f2.txt, showtabs
type f2.txt, starbang
type f2.txt, asis
quietly log close
quietly log using m.qtx, qtx replace
type f2.txt
type f2.txt, showtabs
type f2.txt, starbang
type f2.txt, asis
quietly log close
checksum f2.txt
checksum t.txt
checksum m.qtx
type m.qtx, asis
