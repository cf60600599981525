#!/usr/bin/env python3
"""Checks the drawings gph.do saved (run in its scratch folder):
  drawn.gph   every subcommand's records: 10 lines (line, vline 2, vseg 3,
              vpoly 3, vline with if 1), 4 texts, 7 markers (point, vpoint
              3 and 3, none at 32000), 2 boxes (box, clear), 1 pie
  left.gph    the page a failing program left open, completed at its end
  nested.gph  a graph7 graph inside the left half of a gph page (bbox())"""
import subprocess
import sys

walker = sys.argv[1]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def walk(name):
    out = subprocess.run([sys.executable, walker, name], capture_output=True, text=True)
    lines = out.stdout.splitlines()[1:]
    check(out.returncode == 0 and not any(l.startswith("!! ") for l in lines), name + ": malformed")
    return lines


def count(lines, opcode):
    return sum(1 for l in lines if l.split()[0] == opcode)


d = walk("drawn.gph")
for opcode, n in (("48", 10), ("150", 4), ("52", 7), ("51", 2), ("151", 1)):
    check(count(d, opcode) == n, "drawn.gph: %s records of %s, not %d" % (count(d, opcode), opcode, n))
check(any(l.endswith('"a text"') for l in d), "drawn.gph: the text of gph text")
check(d and d[-1].split()[0] == "15", "drawn.gph: ends with the end record")

left = walk("left.gph")
check(count(left, "48") == 1 and left and left[-1].split()[0] == "15", "left.gph: one line and the end")

n = walk("nested.gph")
xs = [int(l.split()[1]) for l in n if l.split()[0] in ("48", "150")]
check(len(xs) > 5 and max(xs) <= 16100, "nested.gph: drawn in the left half: %s" % xs[:20])

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
