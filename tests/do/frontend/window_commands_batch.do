* commands that only act on windows are ignored in batch mode
winexec nosuchprogram "a b"
display _rc
subwin position results 10 20 300
display _rc
subwin
display _rc
sysmenu
display _rc
printgr
display _rc
doedit
display _rc
* these check their words first
capture noisily doedit http://example.invalid/x.do
display _rc
capture noisily notify "a" b
display _rc
* nobody can answer the attention wait of a batch run: it ends at once
capture notify "batch job done"
display _rc
