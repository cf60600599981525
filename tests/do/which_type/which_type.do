* which, type and unabcmd
unabcmd su
return list
capture noisily unabcmd s
display _rc
unabcmd _xtz
display "`r(cmd)'"
unabcmd .
display "`r(cmd)'"
capture noisily unabcmd 1x
display _rc
capture noisily unabcmd su y
display _rc
unabcmd mycmd
display "`r(cmd)'"
capture noisily unabcmd
display _rc
unabcmd est
display "`r(cmd)'"
which regress.ado
which regress
version 7: which graph
capture noisily which graph
display _rc
which mycmd
global S_ADO "$S_ADO;r"
which mycmd, all
which mycmd.ado, all
which su, all
capture noisily which f.xyz
display _rc
capture noisily which nosuch.class
display _rc
capture noisily which nosuch
display _rc
type f.txt
type f.txt, showtabs
type mycmd.ado, starbang
capture noisily type mycmd.ado, starbang qtx
display _rc
type h.qtx
type h.qtx, asis
type h.Hlp
type old.hlp
quietly type h.qtx
capture noisily quietly type nosuch.qtx
display _rc
capture noisily type
display _rc
capture noisily type f.txt, asis qtx
display _rc
