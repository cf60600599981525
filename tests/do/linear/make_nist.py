#!/usr/bin/env python3
"""Writes nist.do and copies the NIST StRD linear-regression data beside it.

Run once from this folder:  python3 make_nist.py /work/shared/data/nist
The certified values are copied verbatim from certified.json into the
do-file, which fits each set with regress and scores every certified value
by its log relative error (LRE), asserting the bounds the regression core
must reach.
"""
import json
import shutil
import sys
from pathlib import Path

src = Path(sys.argv[1] if len(sys.argv) > 1 else "/work/shared/data/nist")
cert = json.loads((src / "certified.json").read_text())["lls"]
here = Path(__file__).resolve().parent

# set -> (coefficient bound, bound on the other values); None: print only.
bounds = {
    "Norris": (10.5, 10.5), "Pontius": (10.5, 10.5), "NoInt1": (10.5, 10.5),
    "NoInt2": (10.5, 10.5), "Longley": (10.5, 10.5),
    "Wampler1": (5.5, 9), "Wampler2": (5.5, 9), "Wampler3": (5.5, 9),
    "Wampler4": (5.5, 9), "Wampler5": (5.5, 9), "Filip": None,
}

def num(s):
    return "." if s == "Infinity" else s

out = []
out.append("* NIST StRD linear least squares through regress, scored by the log")
out.append("* relative error (LRE) against the certified values (written here by")
out.append("* make_nist.py from certified.json).  lre prints the LRE it saw and")
out.append("* asserts the bound; a certified 0 is scored by the absolute error.")
out.append("set more off")
out.append("program define lre")
out.append("    args name expr cert bound")
out.append("    tempname e l")
out.append("    scalar `e' = `expr'")
out.append("    if `e' == `cert' scalar `l' = 15")
out.append("    else if `cert' == 0 scalar `l' = -log10(abs(`e'))")
out.append("    else scalar `l' = -log10(abs(`e' - `cert') / abs(`cert'))")
out.append("    if `l' > 15 scalar `l' = 15")
out.append('    display %-10s "`name\'" " LRE " %5.1f `l\'')
out.append('    if "`bound\'" != "" assert `l\' >= `bound\'')
out.append("end")

for name, b in bounds.items():
    c = cert[name]
    shutil.copy(src / "lls" / f"{name}.csv", here / f"nist_{name}.csv")
    bc, bo = (b if b else ("", ""))
    terms = c["terms"]
    out.append("")
    out.append(f"* {name}: {c['model']}")
    out.append(f"insheet using nist_{name}.csv, comma clear double")
    regs = []
    for t in terms:
        if t == "1":
            continue
        if t.startswith("x^"):
            p = t[2:]
            out.append(f"gen double x{p} = x^{p}")
            regs.append(f"x{p}")
        else:
            regs.append(t)
    nocons = "" if c["intercept"] else ", noconstant"
    if b is None:
        out.append("* the sweep's drop tolerance removes the terms it finds collinear")
        out.append(f"regress y {' '.join(regs)}{nocons}")
        continue
    out.append(f"quietly regress y {' '.join(regs)}{nocons}")
    out.append(f"assert e(N) == {c['n']} & e(df_m) == {c['df_reg']} & e(df_r) == {c['df_res']}")
    names = ["_cons" if t == "1" else (f"x{t[2:]}" if t.startswith("x^") else t) for t in terms]
    for t, p in zip(names, c["params"]):
        out.append(f"lre {p['name']} _b[{t}] {num(p['estimate'])} {bc}")
    for t, p in zip(names, c["params"]):
        out.append(f"lre sd({p['name']}) _se[{t}] {num(p['sd'])} {bo}")
    out.append(f"lre resid_sd e(rmse) {num(c['resid_sd'])} {bo}")
    out.append(f"lre r2 e(r2) {num(c['r2'])} {bo}")
    out.append(f"lre ss_reg e(mss) {num(c['ss_reg'])} {bo}")
    out.append(f"lre ms_reg e(mss)/e(df_m) {num(c['ms_reg'])} {bo}")
    out.append(f"lre ss_res e(rss) {num(c['ss_res'])} {bo}")
    out.append(f"lre ms_res e(rss)/e(df_r) {num(c['ms_res'])} {bo}")
    if c["F"] == "Infinity":
        out.append("* an exact fit: Root MSE 0, a zero e(V), F missing")
        out.append("assert e(rmse) == 0 & e(F) == .")
        out.append("matrix V = e(V)")
        out.append(f"assert diag0cnt(V) == {len(c['params'])} & matmissing(V) == 0")
    else:
        out.append(f"lre F e(F) {num(c['F'])} {bo}")

(here / "nist.do").write_text("\n".join(out) + "\n")
