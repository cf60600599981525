* cmdlog records the command lines of do-files too; only cmdlog lines are left out
cmdlog using cmds, replace
display "one"
  display "two"
do cmdlog_helper
cmdlog off
display "while paused"
cmdlog on
capture noisily cmdlogging_is_not_cmdlog
cmdlog close
file open fh using cmds.txt, read text
file read fh line
while r(eof) == 0 {
    display `"[`line']"'
    file read fh line
}
file close fh
