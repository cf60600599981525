* oldgprefs in a batch run: nobody can answer the sheet, so only the note
oldgprefs
display _rc
capture noisily oldgpref
