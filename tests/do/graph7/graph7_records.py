#!/usr/bin/env python3
"""Reads the graphs that a version-7 graph transcript saved with the record
walker (tests/render/grec_walker.py, which knows only the record format) and
checks what they hold.

    graph7_records.py WALKER TRANSCRIPT

Runs in the transcript's scratch folder, where the .gph files lie; exits 1
with a line per failed check."""
import re
import subprocess
import sys

walker, transcript = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


class Graph:
    """The records of one file, with the state each text and point was drawn in."""

    def __init__(self, name):
        out = subprocess.run([sys.executable, walker, name], capture_output=True, text=True)
        lines = out.stdout.splitlines()[1:]
        self.ok = out.returncode == 0 and not any(l.startswith("!! ") for l in lines)
        check(self.ok, "%s: malformed: %s" % (name, lines[-1:]))
        self.lines = lines
        self.texts = []      # (text, halign, angle)
        self.points = []     # (pen, symbol size)
        halign = angle = pen = size = 0
        for l in lines:
            f = l.split(" ", 3)
            if f[0] == "148":
                kind = f[1]
                if kind == "13":
                    halign = int(f[2])
                elif kind == "12":
                    angle = int(f[2])
                elif kind == "3":
                    pen = int(f[2])
                elif kind == "2":
                    size = int(f[2])
            elif f[0] == "150":
                self.texts.append((re.match(r'150 -?\d+ -?\d+ "(.*)"$', l).group(1), halign, angle))
            elif f[0] == "52":
                self.points.append((pen, size))

    def count(self, opcode):
        return sum(1 for l in self.lines if l.split(" ")[0] == opcode)

    def text(self, t):
        return any(x[0] == t for x in self.texts)

    def numbers(self, halign=None):
        return [x[0] for x in self.texts
                if re.fullmatch(r"-?[0-9.e+]+", x[0]) and (halign is None or x[1] == halign)]


def graph7_cmd():
    tw = Graph("tw.gph")
    check(tw.lines[:1] == ["129 132 8 2"], "tw: an old-style header")
    check(len(tw.points) == 10, "tw: ten points")
    # the refused second run (with xlabel(1,2,3)) left the file as it was
    check(tw.numbers(1) == ["1", "10"], "tw: x labels of the first run %s" % tw.numbers(1))
    check(Graph("tw2.gph").ok, "tw2 written with replace")
    pen = Graph("pen.gph")
    pens = [p for p, _ in pen.points[-30:]]
    check(pens == [3] * 20 + [4] * 10, "pen(3): series pens 3, 3, 4: %s" % pens)


def connections():
    g = Graph("conL.gph")
    check(g.count("50") == 2 and g.count("49") == 3, "connect(L): two lines")
    g = Graph("jit.gph")
    check(len(g.points) == 1 + 7 + 1000 + 1 + 1, "jitter 10, weights 1-1000: %d copies" % len(g.points))
    g = Graph("wsize.gph")
    sizes = [s for _, s in g.points]
    check(len(sizes) == 2 and 9 <= sizes[1] / sizes[0] <= 11,
          "weights 1 and 100: sizes W/200 and W/20: %s" % sizes)
    g = Graph("bands.gph")
    check(g.count("49") == 0 and g.count("50") == 0, "bands over two observations draw nothing")
    g = Graph("bars.gph")
    check(g.count("50") == 5 and g.count("48") >= 10, "II: five bars with caps")
    g = Graph("spline.gph")
    check(g.count("49") >= 5, "connect(s): a spline")
    check(Graph("extras.gph").ok, "oneway rbox box")
    g = Graph("marks.gph")
    check(all(g.text(str(i)) for i in range(1, 6)), "[_n]: observation numbers")


def twoway():
    g = Graph("r2.gph")
    check(g.text("y2") and len(g.numbers()) == 6, "rescale, two y: right axis %s" % g.numbers())
    g = Graph("r3.gph")
    check(not g.text("y2") and not g.text("y3") and len(g.numbers()) == 2,
          "rescale, three y: no right axis %s" % g.numbers())
    g = Graph("one.gph")
    check(g.text("Yield") and not g.text(" Yield"), "one y: its label titles the left axis")
    g = Graph("keys.gph")
    check(g.text(" Yield") and g.text(" y2") and not g.text("Yield"), "two y, one scale: keys")
    check(Graph("afterlog.gph").ok, "a graph after r(411)")
    g = Graph("xlab.gph")
    check(2 <= len(g.numbers(1)) <= 5, "xlabel: at most five labels %s" % g.numbers(1))
    g = Graph("xlab3.gph")
    check(g.numbers(1) == ["1", "2", "3"], "xlabel(1,2,3) %s" % g.numbers(1))
    g = Graph("xlabnl.gph")
    check(g.numbers(1) == ["0", "4", "8", "12"], "xlabel(0(4)12) %s" % g.numbers(1))
    # y runs from 1001 up, x to 12: the y labels are the right-aligned numbers above 1000
    def ylabels(g):
        return [t for t in g.numbers(2) if float(t) > 1000]
    g = Graph("by.gph")
    check(len(ylabels(g)) == 4, "by(g): y labels on the left edge only %s" % ylabels(g))
    g = Graph("byR.gph")
    check(len(ylabels(g)) == 6, "by(g) Rescale: y labels on every panel %s" % ylabels(g))
    g = Graph("bytot.gph")
    check(g.text("Total") and g.text("g==1"), "totals: a panel headed Total")


{"graph7_cmd": graph7_cmd, "connections": connections, "twoway": twoway}[transcript]()
for f in failures:
    print("graph7_records: " + f)
sys.exit(1 if failures else 0)
