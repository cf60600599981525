* Results matrices of manova and of anova's repeated() that have no names of
* their own carry the default names r1.. and c1.., without equations.
set more off
insheet using iris.csv, comma clear double
quietly manova sl sw pl pw = species
foreach m in xpxinv B eigvals_m eigvals_1 {
    local r : rowfullnames e(`m')
    local c : colfullnames e(`m')
    display "`m': `r' / `c'"
}
quietly manovatest species
local r : rowfullnames r(eigvals)
local c : colfullnames r(eigvals)
display "r(eigvals): `r' / `c'"
insheet using repeated_data.csv, comma clear double
quietly anova y group / subject|group time group*time, repeated(time)
local r : rowfullnames e(Srep)
local c : colfullnames e(Srep)
display "Srep: `r' / `c'"
