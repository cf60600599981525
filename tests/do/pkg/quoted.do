* Locations given in double quotes in from(): the quotes are dropped, and
* quoted, a path may hold blanks.
local site : environment ZANTO_SITE
net set ado myado
net describe abc, from("`site'/site2")
net install abc, from("`site'/site2")
net install bl, from("`c(pwd)'/my site")
ado dir, from("myado")
quietly update query, from("`site'/upd")
display %td r(avbl_ado)
update ado, from("`site'/upd") into(upd1) force
quietly update query, from("`c(pwd)'/upd disk")
display %td r(avbl_ado)
update ado, from(`"`c(pwd)'/upd disk"') into(upd2) force
* Unquoted, a blank still ends the one word a location is.
capture noisily update query, from(`c(pwd)'/upd disk)
display _rc
