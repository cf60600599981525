* view and whelp open the Viewer: in batch a note, return code 0
view
view help.hlp
whelp regress
capture noisily whelp contents
display _rc
quietly view
display "done"
