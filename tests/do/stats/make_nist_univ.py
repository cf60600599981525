#!/usr/bin/env python3
"""Writes nist_univ.do and copies the NIST StRD univariate data beside it.

Run once from this folder:  python3 make_nist_univ.py /work/shared/data/nist
The certified mean and standard deviation are copied verbatim from
certified.json into the do-file, which summarizes each set and scores
r(mean) and r(sd) by their log relative error (LRE) against them,
asserting the bounds summarize must reach.
"""
import json
import shutil
import sys
from pathlib import Path

src = Path(sys.argv[1] if len(sys.argv) > 1 else "/work/shared/data/nist")
cert = json.loads((src / "certified.json").read_text())["univ"]
here = Path(__file__).resolve().parent

# set -> bound on the LRE of r(sd).  NumAcc3 and NumAcc4 hold values such as
# 1000000.2 that are not exact in binary; the LRE there is bounded by the
# inputs, not by the summation.
sd_bounds = {"PiDigits": 12.5, "Lottery": 12.5, "Lew": 12.5, "Mavro": 12.5, "Michelso": 12.5,
             "NumAcc1": 12.5, "NumAcc2": 12.5, "NumAcc3": 9, "NumAcc4": 8}

out = [
    "* NIST StRD univariate summary statistics through summarize, scored by",
    "* the log relative error (LRE) against the certified values (written",
    "* here by make_nist_univ.py from certified.json).  lre prints the LRE it",
    "* saw and asserts the bound.",
    "set more off",
    "program define lre",
    "    args name expr cert bound",
    "    tempname e l",
    "    scalar `e' = `expr'",
    "    if `e' == `cert' scalar `l' = 15",
    "    else scalar `l' = -log10(abs(`e' - `cert') / abs(`cert'))",
    "    if `l' > 15 scalar `l' = 15",
    '    display %-10s "`name\'" " LRE " %5.1f `l\'',
    '    assert `l\' >= `bound\'',
    "end",
]
for name, bound in sd_bounds.items():
    c = cert[name]
    shutil.copy(src / "univ" / f"{name}.csv", here / f"nist_{name}.csv")
    out += [
        "",
        f"* {name}: n = {c['n']}",
        f"insheet using nist_{name}.csv, comma clear double",
        "quietly summarize x",
        f"assert r(N) == {c['n']}",
        f"lre mean r(mean) {c['mean']} 14",
        f"lre sd r(sd) {c['sd']} {bound}",
    ]
(here / "nist_univ.do").write_text("\n".join(out) + "\n")
