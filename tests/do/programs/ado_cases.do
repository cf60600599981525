* Programs loaded from ado-files along the ado path
withsub one two
withsub again
helper direct
program dir
lacks
broken
program dir
1abc
discard
program dir
program define mine
    display "mine"
end
discard
program dir
sysdir set PERSONAL "/tmp/some dir"
sysdir set ZANTO /tmp
sysdir set NOSUCH /tmp
sysdir set PERSONAL
