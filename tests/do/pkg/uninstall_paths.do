* Uninstalling erases every file of the package that lies in a folder of the
* ado folder, whatever its letter, keeps a file another package lists, and
* erases nothing that a path outside the ado folder names.
ado dir, from(pa)
ado uninstall [*5], from(pa)
foreach f in q/extra.ado Q/upper.ado docs/readme.txt e/extra.ado keep.ado ../victim.ado {
    capture confirm file pa/`f'
    display "`f' " _rc
}
type pa/zanto.trk
