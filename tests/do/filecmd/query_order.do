* file query lists the handles newest first, not by name
file open a using a.txt, write text
file open z using z.txt, write text
file open m using m.txt, write text
file query
di r(N)
* a handle closed and opened again is the newest
file close a
file open a using a.txt, write text replace
file query
file close z
file query
file close _all
file query
di r(N)
