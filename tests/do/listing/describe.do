* describe: empty dataset, header, rows, options, notes, errors
describe
display r(N) " " r(k) " " r(width) " " r(changed)
set obs 3
generate x = _n
generate str5 averyveryverylongname = "a"
label define averylonglabelname 1 yes
label values x averylonglabelname
label variable x "a label of forty characters, wrapped ok."
label data "a dataset label of thirty-three c"
describe
display r(N) " " r(k) " " r(width) " " r(changed)
describe x, numbers
capture noisily describe, numbers fullnames
display _rc
describe, short
describe, fullnames
label data "a dataset label of thirty-two ch"
describe, short
sort x
describe, short
