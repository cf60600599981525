* _byobs: running sums, conditions, missval, ranges, errors, sort list
set obs 5
generate x = _n
generate y = 0
generate z = 0
_byobs {
  update y = cond(_n == 1, x, y[_n-1] + x)
  * a comment
  update z = y * 2 if x > 2, missval(0)
}
display y[1] " " y[2] " " y[3] " " y[4] " " y[5]
display z[1] " " z[2] " " z[3] " " z[4] " " z[5]
_byobs { update y = . , missval(-1) } in 2/3
display y[1] " " y[2] " " y[3] " " y[4] " " y[5]
capture noisily _byobs { list x }
capture noisily _byobs update
capture noisily _byobs { score y = b }
capture noisily _byobs { update nosuch = 1 }
display _rc
sort x y
_byobs { update y = y + 1 }
generate g = 1
capture noisily by x: count
capture noisily by g: count
