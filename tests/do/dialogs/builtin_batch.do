* The built-in dialog commands in batch mode: each prints the batch-mode note
* and succeeds (a failure would end the do-file); a word is taken in full only.
about_dlg
do_dlg
search_dlg
log_dlg
save_dlg
use_dlg
odbcload_dlg
capture noisily labeldefine_dlg
display _rc
capture noisily about_dl
display _rc
