* exit with a code: truncated to an integer; one beyond the range of return
* codes (a missing value too) is held at the end of that range and never
* reaches the caller as 0
foreach v in 7 2.9 -3 0 1e300 . .a 4294967296 2147483648 2147483647 -1e300 -4294967296 {
    capture do exit_with `v'
    display "exit `v' gives " %12.0f _rc
}
