* anova with repeated(): the between-subjects error term, the pooled
* covariance and the Greenhouse-Geisser, Huynh-Feldt and Box corrections
* against car (reference values in repeated_ref.do, written by
* repeated_ref.R).
set more off
run repeated_ref.do
insheet using repeated_data.csv, comma clear double

* Two groups: subjects nested in groups, time repeated.
anova y group / subject|group time group*time, repeated(time)
assert reldif(e(gg1), gg2) < 1e-10 & reldif(e(hf1), hf2) < 1e-10 & e(box1) == 1/3
assert reldif(e(F_3), F_time) < 1e-10 & reldif(e(F_4), F_gt) < 1e-10 & reldif(e(F_1), F_group) < 1e-10
assert e(N_bse) == 8 & e(df_bse) == 6 & "`e(repvars)'" == "time" & "`e(repvar1)'" == "time"
matrix S = e(Srep)
assert rowsof(S) == 4 & colsof(S) == 4

* One group: subjects alone are the between-subjects term.
gen id = subject + 4 * (group - 1)
quietly anova y id time, repeated(time)
assert reldif(e(gg1), gg1) < 1e-10 & reldif(e(hf1), hf1) < 1e-10

* Two levels in two groups: Huynh-Feldt above 1 is reset.
preserve
keep if time <= 2
anova y group / subject|group time group*time, repeated(time)
restore

* One complete subject per group: no pooled covariance, only Box corrects.
preserve
keep if subject == 1
anova y group / subject|group time, repeated(time)
assert e(gg1) == . & e(hf1) == . & e(box1) == 1/3
restore

* Errors.
capture noisily anova y group / subject|group time group*time [aw=subject], repeated(time)
assert _rc == 406
capture noisily anova y group time, bse(group)
assert _rc == 198
capture noisily anova y group time, repeated(subject)
assert _rc == 147
capture noisily anova y group / subject|group time group*time, repeated(time) bse(time*nosuch)
assert _rc == 111
capture noisily anova y group / subject|group time group*time, repeated(time) bse(group subject)
assert _rc == 198
capture noisily anova y group time, repeated(time)
assert _rc == 422
gen w = cond(time == 2 & id == 3, 2, 1)
capture noisily anova y group / subject|group time group*time [fw=w], repeated(time)
assert _rc == 407
capture noisily anova y id time, repeated(time time)
assert _rc == 141
