* memory, _repart and showpoint
set obs 2
generate double a = 1
generate float b = 2
generate str5 s = "x"
quietly memory
display r(k) " " r(width) " " r(size_ptr) " " r(M_dyn) " " r(w_cur)
display (r(M_total) == r(M_data)) " " (r(N_cur) > 2) " " (r(N_curmax) >= r(N_cur)) " " r(k_cur)
display (r(adosize) == c(adosize)) " " (r(matsize) == c(matsize)) " " (r(M_oh) > 0) " " (r(M_matsize) < .) " " (r(M_dm) > 0) " " r(n_repart) " " r(n_shift)
_repart width 201
quietly memory
display r(w_cur) " " r(n_repart) " " r(n_shift)
display a[2] " " b[2] " " s[2]
capture noisily _repart depth 3
capture noisily _repart width
capture noisily _repart width 3.5
capture noisily memory now
