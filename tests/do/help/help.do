* help: topics, aliases, redirects, file reading, HELPCHK, _findhlpalias
global S_ADO "."
* in batch, help is a request for a window unless loghelp is on
help abs()
set loghelp on
help Graph  Twoway
help graph twoway
help abs()
help
help st:set
help xyz
* three redirects reach the fourth file; a fourth redirect is not found
help r1
help q1
help nosuch
help r(601)
* tabs, a long line, line ends, a Ctrl-Z byte inside a file, includes
help tabs
help long
help ends
help ctrlz
help incl
man abs()
* HELPCHK is silent
HELPCHK abs()
display _rc
capture HELPCHK nosuch
display _rc
capture noisily HELPCHK q1
display _rc
* _findhlpalias
_findhlpalias xyz
return list
capture noisily _findhlpalias xq
display _rc
capture noisily _findhlpalias
display _rc
capture noisily _findhlpalias xyz xy
display _rc
* the help files and index that ship along the ado path
global S_ADO "BASE"
foreach t in help contents viewer whatsnew search {
    HELPCHK `t'
}
search whelp, nodetail
display r(matches)
