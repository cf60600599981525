* haver loads DLXAPI32.DLL by name when haverdll is empty
haver use CPI using annual.hdb
di _N " " CPI[1] " " CPI[_N]
