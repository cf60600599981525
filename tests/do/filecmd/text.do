* text writes: strings, directives, expressions and formats
file open fh using out.txt, write text
file write fh "abc" _column(6) "x" _n
file write fh (5/2) _n %9.2f (5/2) _n
file write fh _dup(2) _dup(3) "ab" _n
file write fh _dup(3) _newline
file write fh %-5s ("ab") "|" %5s ("ab") "|" %~6s ("ab") "|" _n
file write fh _char(65) _skip(2) _char(66) _tab _char(67) _n(2)
file write fh "last"
file seek fh query
di r(loc)
file close fh
* reading back: line ends, a last line without an end, then the end
file open fh using out.txt, read text
forvalues i = 1/10 {
    file read fh line
    di `i' ":" "`line'" "|" r(status) "|" r(eof)
}
file close fh
* mac and unix line ends
file open fh using mixed.txt, write
file write fh "one" _char(13) "two" _char(10) "three" _char(13) _char(10)
file close fh
file open fh using mixed.txt, read
forvalues i = 1/4 {
    file read fh line
    di "`line'" "|" r(status) "|" r(eof)
}
file close fh
* a carriage return ending one 512-byte load and its line feed starting the next
file open fh using edge.txt, write
file write fh _dup(511) "a" _char(13) _char(10) "b"
file close fh
file open fh using edge.txt, read
file read fh line
local n : length local line
di `n' "|" r(status)
file read fh line
di "`line'" "|" r(status)
file close fh
* append adds at the end
file open fh using edge.txt, write append
file write fh "c" _n
file close fh
file open fh using edge.txt, read
file read fh line
file read fh line
di "`line'" "|" r(status)
file close fh
