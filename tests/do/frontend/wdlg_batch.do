* programmable dialogs in batch mode: every command is a note and 0, even
* with words it would refuse interactively; nothing is declared or changed
global f "keep.txt"
wdctl button "Go" 10 10 40 12 b default
display _rc
capture noisily wdctl bogus
display _rc
capture noisily window control check "On" 1 2 3 4 c
display _rc
wdlg "Title" . . 100 60
display _rc
capture noisily window dialog
display _rc
capture noisily wdupdate
display _rc
capture noisily window dialog update
display _rc
capture noisily window fopen f "Open" "All|*.*"
display _rc
capture noisily window fsave f "Save" "All|*.*" txt
display _rc
display "$f"
