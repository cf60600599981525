* The gph command: drawing from programs with the old-graph primitives.
version 7
set obs 4
gen r = 1000*_n
gen c = 2000*_n
replace r = . in 3
gen str4 s = "t1"
replace s = "t2" in 2
gen sz = 30*_n
gen big = 32000
* before open: 801 with no message and no effect
cap noi gph pen 3
di _rc
program define drawit
    version 7
    gph open, saving(drawn, replace)
    gph pen 2
    gph line 0 0 32000 32000
    gph text 11000 16000 0 0 a text
    gph box 100 100 900 900 2
    gph point 5000 5000 80 3
    gph arc 12000 16000 3000 0 8192 1
    gph clear 0 0 50 50
    gph font 600 300
    gph vline r c
    di r(nobs1) " " r(nobs2) " " r(N) " " _result(3)
    gph vseg r c c r
    di r(N)
    gph vpoly r c c r
    di r(N)
    gph vtext r c s
    di r(N)
    gph vpoint r c, size(50)
    di r(N)
    gph vpoint r c sz
    di r(N)
    gph vpoint big c
    di r(N)
    gph vline r c if _n != 2
    di r(N)
    gph close
end
drawit
* the failures: a code, no message, the page closed
program define fails
    version 7
    args sub
    gph open
    cap noi gph `sub'
    di _rc " " ("`sub'")
    cap noi gph pen 1
    di _rc
end
fails "line -1 0 10 10"
fails "line 0 0 32001 5"
fails "box 0 0 100 100 5"
fails "arc 100 100 50 40000 40000 1"
fails "arc 100 100 50 200 100 1"
fails "pen 10"
fails "pen 1.5"
fails "point 1 1 10 8"
fails "clear 10 10 5 20"
fails "font 1"
fails "text 1 1 0"
fails "vline r"
fails "vseg r c c"
fails "vpoly r c c"
fails "vtext r c"
fails "vpoint r c sz, size(50)"
fails "open"
fails "nonsense"
* open typed at the interactive level is refused only there; a do-file may open
gph open
gph line 0 0 100 100
gph close
* a program that fails with its page open: the page is closed at its end
program define leaves
    version 7
    gph open, saving(left, replace)
    gph line 0 0 100 100
    error 459
end
cap noi leaves
di _rc
cap noi gph pen 1
di _rc
* the saving() file exists: the open's message and code
program define exists
    version 7
    gph open, saving(drawn)
end
cap noi exists
di _rc
gphtype drawn.gph
gphtype left.gph
* the graph box of a graph passed back through bbox(): a graph inside it
gen y = _n*_n
gen x = _n
graph7 y x
di r(gbox)
program define nested
    version 7
    gph open, saving(nested, replace)
    graph7 y x, bbox(0,0,11531,16000,923,444,0)
    di r(gbox)
    cap noi graph7 y x, saving(inner)
    di _rc
    gph close
end
nested
