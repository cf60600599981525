* update: the report, update sites and their index, the date files, and the
* installing subcommands against the loopback update site.  The program runs
* from prog/ (see update.setup); UPDATES and BASE are scratch folders.
local site : environment ZANTO_SITE
sysdir set UPDATES "`c(pwd)'/upd"
sysdir set BASE "`c(pwd)'/base"
* The requests the site received whose line holds the text given.
program showgets
    args text
    file open fh using update.requests, read text
    file read fh line
    while r(eof) == 0 {
        if substr(`"`line'"', 1, 4) == "GET " & strpos(`"`line'"', "`text'") {
            display `"`line'"'
        }
        file read fh line
    }
    file close fh
end
* update alone contacts nothing.
update
return list
update, class
capture confirm file update.requests
display _rc
* The date written as one word is the same date.
file open fh using base/update, write replace
file write fh "10jan2005" _n
file close fh
quietly update
display r(inst_ado)
* The index: the 820 line wins; a site without one, one that is off, one
* whose update request is refused, a local disk that names a URL.
update query, from(`site')
return list
foreach s in only810 off err {
    capture noisily update query, from(`site'/`s')
    display _rc
}
set debug on
set update_oride on
set debug off
update query, from(`site'/off)
set debug on
set update_oride off
set debug off
capture noisily update query, from(disk)
display _rc
capture noisily update query, from(nosuchdir)
display _rc
update query, from(`site'/adoonly)
update query, from(`site'/none)
update from `site'
capture noisily update bogus
display _rc
capture noisily update query, from(a b)
display _rc
* update ado into a lettered folder of the user's.
mkdir mine
file open fh using mine/kfoo.ado, write
file write fh "old flat copy" _n
file close fh
update ado, from(`site') into(mine) lettered

update ado, into(flat) force
capture noisily update ado, into(http://x)
display _rc
mkdir locked
file open fh using locked/locked, write
file close fh
capture noisily update ado, into(locked)
display _rc
* update executable.
mkdir exe
update executable, into(exe)
update executable, into(exe) name(foo.exe)
capture noisily update executable, into(exe) class(bad)
display _rc
capture noisily update executable, into(exe) name(../foo.exe)
display _rc
* update swap: nothing downloaded, changed data, and a downloaded executable.
capture noisily update swap
display _rc
update executable
set obs 1
capture noisily update swap
display _rc
capture noisily update swap, clear
display _rc
display "still running"
* update all: the ado-files go to UPDATES, lettered.
update all, from(`site'/adoonly)
update ado
* The update request, and "#" in a site name.
showgets up.cgi
showgets %23
