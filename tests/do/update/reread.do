* Every contact of an update site reads its index again: a site that moved
* its updates to another folder is followed at the next contact.
local site : environment ZANTO_SITE
quietly update query, from(`site')
display %td r(avbl_ado)
copy reread.site/next.upd reread.site/zanto.upd, replace
quietly update query
display %td r(avbl_ado)
quietly update query, from(`site')
display %td r(avbl_ado)
* The index was asked for at each of the three contacts.
local n 0
file open fh using reread.requests, read text
file read fh line
while r(eof) == 0 {
    if strpos(`"`line'"', "GET /zanto.upd ") local ++n
    file read fh line
}
file close fh
display `n'
