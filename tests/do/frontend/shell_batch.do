* In batch mode the shell escape runs nothing, as help shows nothing: each
* prints one line and the do-file goes on.
shell echo shell ran >shell_ran.txt
! echo bang ran >bang_ran.txt
shell
help regress
capture confirm file shell_ran.txt
display _rc
capture confirm file bang_ran.txt
display _rc
