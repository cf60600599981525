#!/bin/sh
# `_dialog create` of a dialog file at the reader's limits (15 pages of 200
# EDIT controls, 600 PROGRAM blocks of 5 lines) against a do-file that makes
# the same objects (a d_resource with 15 d_dialog pages of 200 d_edit
# controls carrying the same members, and 600 arrays of 5 lines) with class
# commands.  Goal: the build is no slower than the class commands.
#   bench/dialog_build_vs_classcmd.sh [path/to/zanto]   (default: build/zanto)
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir

python3 - <<'PY'
pages, controls, programs = 15, 200, 600
with open("big.dlg", "w") as f:
    f.write("VERSION 8.2\nPOSITION . . 400 300\nOK ok1\nCANCEL can1\n")
    for p in range(pages):
        f.write(f"DIALOG p{p}, label(Page {p}) tabtitle(Tab {p})\nBEGIN\n")
        for c in range(controls):
            f.write(f"  EDIT c{c} 10 +20 100 ., label(Label {c}) default(x) option(opt{c}) max(20)\n")
        f.write("END\n")
    for k in range(programs):
        f.write(f"PROGRAM pg{k}\nBEGIN\n" + "".join(f"  put \"line {i}\"\n" for i in range(5)) + "END\n")
with open("build.do", "w") as f:
    f.write("set rmsg on\n_dialog create big\nset rmsg off\n")
with open("classes.do", "w") as f:
    f.write("program define mk\n")
    f.write(".big = .d_resource.new\n")
    f.write('.big.Declare string rsrcname = "big_dlg"\n')
    f.write(f"forvalues p = 0/{pages - 1} {{\n")
    f.write("  .big.Declare d_dialog p`p'\n")
    f.write('  .big.p`p\'.Declare string label = "Page `p\'"\n')
    f.write('  .big.p`p\'.Declare string tabtitle = "Tab `p\'"\n')
    f.write(f"  forvalues c = 0/{controls - 1} {{\n")
    f.write("    .big.p`p'.Declare d_edit c`c'\n")
    for m, v in [("label", '"Label `c\'"'), ("error", '""'), ("default", '"x"'), ("altvalue", '"opt`c\'"'),
                 ("onclick", '""'), ("onchange", '""'), ("onreturnkey", '""')]:
        f.write(f"    .big.p`p'.c`c'.Declare string {m} = {v}\n")
    for m, v in [("nomemory", "0"), ("max", "20"), ("numonly", "0"), ("password", "0"), ("iStart", "."), ("iEnd", ".")]:
        f.write(f"    .big.p`p'.c`c'.Declare double {m}" + ("" if v == "." else f" = {v}") + "\n")
    f.write("  }\n}\n")
    f.write(f"forvalues k = 0/{programs - 1} {{\n")
    f.write('  .big.Declare array pg`k\' = {' + ", ".join(f'"put line {i}"' for i in range(5)) + "}\n")
    f.write("}\nend\nset rmsg on\nmk\nset rmsg off\n")
PY
for run in build classes; do
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do $run.do >/dev/null 2>&1 || true
    echo "$run: $(tr -d '\r' < $run.log | grep -o 't=[0-9.]*' | sed -n 2p)"
done
