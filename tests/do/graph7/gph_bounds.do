* Graph files whose values lie outside what the commands that write them
* allow are damaged data: the replay ends with r(692) and writes nothing.
* Each file is made here byte by byte: header, begin, sleep, a line, end.
program gphfile
    args name version width height xsize ysize ms
    file open f using `name', write binary replace
    file set f byteorder 2
    file write f %1bu (129) %1bu (132) %1bu (`version') %1bu (2)
    file write f %1bu (0) %2bs (`width') %2bs (`height') %8z (`xsize') %8z (`ysize')
    file write f %1bu (255) %1bu (255) %1bu (255)
    file write f %1bu (53) %4bs (`ms')
    file write f %1bu (48) %2bs (100) %2bs (200) %2bs (30000) %2bs (20000)
    file write f %1bu (15)
    file close f
end
* good files: the page sizes at their limits, the shortest wait
gphfile good.gph 33 32000 32000 6 4 1
_asis use good.gph
gphfile edges.gph 33 32000 32000 .5 20 1
_asis use edges.gph
translate edges.gph edges.eps
gphfile old.gph 8 32000 32000 6 4 1
graph7 using old.gph
* a wait longer than gdi sleep allows, none, or negative
foreach ms in 100001 2000000000 0 -5 {
    gphfile slow.gph 33 32000 32000 6 4 `ms'
    capture noisily _asis use slow.gph
    di _rc
}
* page sizes and extents out of range
foreach s in "1e300 4" "6 1e300" ".4 4" "6 20.01" "-6 4" {
    gphfile big.gph 33 32000 32000 `s' 1
    capture noisily _asis use big.gph
    di _rc
}
gphfile flat.gph 33 32000 -5 6 4 1
capture noisily _asis use flat.gph
di _rc
* the translations of a damaged file leave no output, also after one another
gphfile big.gph 33 32000 32000 1e300 1e300 1
foreach ext in eps wmf emf ps {
    capture noisily translate big.gph big.`ext'
    di _rc
    capture confirm file big.`ext'
    di _rc
}
* an old-graph file with a huge page, drawn into a new one
gphfile bigold.gph 8 32000 32000 1e300 1e300 1
capture noisily graph7 using bigold.gph, saving(out)
di _rc
capture confirm file out.gph
di _rc
gphfile slowold.gph 8 32000 32000 6 4 2000000000
capture noisily graph7 using slowold.gph
di _rc
* extents other than fitting 32000 x 32000 units to a page gives
foreach e in "125 125" "32000 799" "32001 32000" "800 32000" {
    gphfile ext.gph 33 `e' 6 4 1
    capture noisily _asis use ext.gph
    di _rc
}
