#!/usr/bin/env python3
"""Checks the graphs gphfiles.do saved (run in its scratch folder):
  grid3.gph   three diagonals, cells 1 and 2 side by side, cell 3 below
              cell 1, the lower right cell empty
  grid50.gph  the same cells shrunk by margin(50): half as wide and high,
              with the same centres
  gdi1.gph, gdi2.gph  a gdi graph saved by _asis save, and the same file
              drawn by _asis use and saved again: the same line, both
              ending in two end bytes"""
import subprocess
import sys

walker = sys.argv[1]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def records(name, opcode):
    out = subprocess.run([sys.executable, walker, name], capture_output=True, text=True)
    lines = out.stdout.splitlines()[1:]
    check(out.returncode == 0 and not any(l.startswith("!! ") for l in lines), name + ": malformed")
    return [list(map(int, l.split()[1:])) for l in lines if l.split()[0] == str(opcode)]


def spans(line):
    x1, y1, x2, y2 = line
    return (min(x1, x2), max(x1, x2)), (min(y1, y2), max(y1, y2))


g3 = records("grid3.gph", 48)
g50 = records("grid50.gph", 48)
check(len(g3) == 3 and len(g50) == 3, "three lines each: %s %s" % (g3, g50))
if len(g3) == 3 and len(g50) == 3:
    (x1, y1), (x2, y2), (x3, y3) = [spans(l) for l in g3]
    near = lambda a, b: abs(a - b) <= 2
    check(near(x1[0], x3[0]) and near(x1[1], x3[1]), "cell 3 under cell 1: %s" % g3)
    check(near(y1[0], y2[0]) and near(y1[1], y2[1]), "cells 1 and 2 on one row: %s" % g3)
    check(x2[0] >= x1[1] and y3[1] <= y1[0], "cell 2 right of cell 1, cell 3 below: %s" % g3)
    for a, b in zip(g3, g50):
        (ax, ay), (bx, by) = spans(a), spans(b)
        for (lo, hi), (blo, bhi) in ((ax, bx), (ay, by)):
            check(abs((bhi - blo) * 2 - (hi - lo)) <= 4, "half the size: %s %s" % (a, b))
            check(abs((bhi + blo) - (hi + lo)) <= 4, "same centre: %s %s" % (a, b))

# A file saved by _asis save is the stream and one more end byte: the
# walker reads the stream without it.
for name in ("gdi1.gph", "gdi2.gph", "saved.gph"):
    with open(name, "rb") as f:
        data = f.read()
    check(data[:2] == b"\x81\x84" and data[-2:] == b"\x0f\x0f", name + ": header and two end bytes")
    with open(name + ".stream", "wb") as f:
        f.write(data[:-1])
l1, l2 = records("gdi1.gph.stream", 48), records("gdi2.gph.stream", 48)
check(l1 == l2 and len(l1) == 1, "the line drawn again: %s %s" % (l1, l2))
records("saved.gph.stream", 48)

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
