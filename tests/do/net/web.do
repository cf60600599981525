* Web searches against the loopback search site (the requests it received
* are listed at the end), server error replies, empty replies, the journal
* and bulletin archives, and the file commands copy, mkdir and rmdir.
local site : environment ZANTO_SITE
program showgets
    file open fh using web.requests, read text
    file read fh line
    while r(eof) == 0 {
        if substr(`"`line'"', 1, 4) == "GET " {
            display `"`line'"'
        }
        file read fh line
    }
    file close fh
end
* The argument checks: each r(198).
foreach opts in `"a + b"' `"a & b"' `"x, toc pkg"' `"x, tocpkg toc"' `"x, everywhere filenames"' ///
    `"x, filenames toc"' `"x, bogus"' `", or"' {
    capture noisily net search `opts'
    display _rc
}
local long
forvalues i = 1/60 {
    local long `long' abcd
}
capture noisily net search `long'
display _rc
* The requests: the scope code, the join letter and the keywords.
net search regress, engine(`site')
quietly net search regress, engine(`site') or
quietly net search regress, engine(`site') noqj
quietly net search regress, engine(`site') filenames
quietly net search two words 50% a/b, engine(`site') pkg everywhere nokrb
* Replies: a server error, a malformed one, none.
capture noisily net search x, engine(`site'/err)
display _rc
capture noisily net search x, engine(`site'/bad)
display _rc
net search x, engine(`site'/empty)
capture noisily net search x, engine(`site'/empty) errnone
display _rc
net search x, engine(`site') window
* The archives under S_QJ and S_KRB.
global S_QJ `site'/qj
global S_KRB `site'/krb
net qj 3-4
capture noisily net qj 3
display _rc
capture noisily net qj 3-x
display _rc
net krb 61 sg1.2
net krb krb-61
capture noisily net krb 61 sg1.2 more
display _rc
* copy, mkdir, rmdir.
copy `site'/lf.txt x.txt, text
copy `site'/lf.txt plain.txt
capture noisily copy `site'/lf.txt x.txt
display _rc
copy `site'/lf.txt x.txt, text replace
copy plain.txt x.txt, append
capture noisily copy `site'/nosuch.txt y.txt
display _rc
capture noisily copy plain.txt
display _rc
mkdir newdir
capture noisily mkdir newdir
display _rc
capture noisily mkdir nodir/below
display _rc
capture noisily rmdir newdir extra
display _rc
rmdir newdir
capture noisily rmdir newdir
display _rc
showgets
