* Dialog files read and built with _dialog in batch mode
_dialog create t, debug
display "`.t_dlg.main.t1.label' `.t_dlg.main.label' `.t_dlg.version'"
_dialog create t myt
display "`.myt.rsrcname' `.myt.rsrcfname'"
_dialog run t
_dialog open t
_dialog show t
display "`.t_dlg.CLSRNAME'"
matrix A = (1,2\3,4)
_dialog create full, debug
display "`.full_dlg.btnok' `.full_dlg.ok1.label' `.full_dlg.hlp1.uaction'"
display "`.full_dlg.main.cb.contents' `.full_dlg._dclst_0[1]' `.full_dlg._dvlst_0[1]'"
display "`.full_dlg.choices[2]'"
display `"`.full_dlg.command[1]'"'
_dialog create unixonly
_dialog create linux
_dialog create nopos
_dialog create badver
set debug on
_dialog create badver
set debug off
_dialog create badopt
_dialog create ../t
_dialog create predict
set maxdb 10
discard
set maxdb 10
_dialog create t
display "`.t_dlg.rsrcname'"
