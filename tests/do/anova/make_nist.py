#!/usr/bin/env python3
"""Writes nist.do and copies the NIST StRD one-way analysis-of-variance data
beside it.

Run once from this folder:  python3 make_nist.py /work/shared/data/nist
The certified values are copied verbatim from certified.json into the
do-file, which fits each set with `anova y group` and scores every certified
value by its log relative error (LRE), asserting the bound for the set.
"""
import json
import shutil
import sys
from pathlib import Path

src = Path(sys.argv[1] if len(sys.argv) > 1 else "/work/shared/data/nist")
cert = json.loads((src / "certified.json").read_text())["anova"]
here = Path(__file__).resolve().parent

# SmLs07-09 hold values at the limit of double precision (1e12 + 0.x): the
# data themselves carry errors near the fourth significant digit of the
# within-group deviations.
bounds = {
    "SiRstv": 12, "SmLs01": 12, "SmLs02": 12, "SmLs03": 12,
    "AtmWtAg": 9, "SmLs04": 9, "SmLs05": 9, "SmLs06": 9,
    "SmLs07": 3.5, "SmLs08": 3.5, "SmLs09": 3.5,
}

out = []
out.append("* NIST StRD one-way analysis of variance through anova, scored by the")
out.append("* log relative error (LRE) against the certified values (written here")
out.append("* by make_nist.py from certified.json).  lre prints the LRE it saw and")
out.append("* asserts the bound.")
out.append("set more off")
out.append("program define lre")
out.append("    args name expr cert bound")
out.append("    tempname e l")
out.append("    scalar `e' = `expr'")
out.append("    if `e' == `cert' scalar `l' = 15")
out.append("    else scalar `l' = -log10(abs(`e' - `cert') / abs(`cert'))")
out.append("    if `l' > 15 scalar `l' = 15")
out.append('    display %-10s "`name\'" " LRE " %5.1f `l\'')
out.append("    assert `l' >= `bound'")
out.append("end")
for name, b in bounds.items():
    c = cert[name]
    shutil.copy(src / "anova" / f"{name}.csv", here / f"nist_{name}.csv")
    out.append("")
    out.append(f"* {name}: {c['groups']} groups, {c['n']} observations")
    out.append(f"insheet using nist_{name}.csv, comma clear double")
    out.append("quietly anova y group")
    out.append(f"assert e(N) == {c['n']} & e(df_m) == {c['df_between']} & e(df_r) == {c['df_within']}")
    out.append(f"assert e(df_1) == {c['df_between']}")
    out.append(f"lre ss_betw e(ss_1) {c['ss_between']} {b}")
    out.append(f"lre ms_betw e(ss_1)/e(df_1) {c['ms_between']} {b}")
    out.append(f"lre F e(F_1) {c['F']} {b}")
    out.append(f"lre ss_model e(mss) {c['ss_between']} {b}")
    out.append(f"lre ss_within e(rss) {c['ss_within']} {b}")
    out.append(f"lre ms_within e(rss)/e(df_r) {c['ms_within']} {b}")
    out.append(f"lre r2 e(r2) {c['r2']} {b}")
    out.append(f"lre resid_sd e(rmse) {c['resid_sd']} {b}")
(here / "nist.do").write_text("\n".join(out) + "\n")
