#!/usr/bin/env python3
"""Reads the graphs that a transcript of the oneway, bar, box, histogram,
matrix, pie and star styles saved, with the record walker
(tests/render/grec_walker.py, which knows only the record format), turns the
device coordinates back into old-graph rows and columns through the
transform registers the stream carries, and checks the drawing against
numbers worked here from the transcript's data.

    graph7_styles.py WALKER TRANSCRIPT

Runs in the transcript's scratch folder; exits 1 with a line per failed
check."""
import math
import re
import subprocess
import sys

walker, transcript = sys.argv[1], sys.argv[2]
failures = []
# One device unit is about 1.4 old-graph units; drawn positions agree within this.
TOL = 3


def check(ok, what):
    if not ok:
        failures.append(what)


def near(a, b, tol=TOL):
    return abs(a - b) <= tol


class Graph:
    """The records of one file in old-graph rows and columns, each with the
    pen it was drawn in."""

    def __init__(self, name):
        out = subprocess.run([sys.executable, walker, name], capture_output=True, text=True)
        lines = out.stdout.splitlines()[1:]
        self.ok = out.returncode == 0 and not any(l.startswith("!! ") for l in lines)
        check(self.ok, "%s: malformed or missing: %s" % (name, lines[-1:]))
        self.lines, self.rects, self.points, self.texts, self.pies = [], [], [], [], []
        self.linetos = 0
        self.swatches = []
        reg = {}
        pen = 0
        for l in lines:
            f = l.split(" ")
            op = f[0]
            if op == "148":
                kind = int(f[1])
                if kind in (16, 17, 18, 19):
                    reg[kind] = float(f[2])
                elif kind == 3:
                    pen = int(f[2])
                continue
            if not reg:
                continue
            col = lambda x: (float(x) - reg[16]) / reg[17]
            row = lambda y: (float(y) - reg[18]) / reg[19]
            if op == "50":
                self.linetos += 1
            if op == "48":
                self.lines.append((pen, row(f[2]), col(f[1]), row(f[4]), col(f[3])))
            elif op == "51":
                r1, r2 = sorted((row(f[2]), row(f[4])))
                c1, c2 = sorted((col(f[1]), col(f[3])))
                # the legend's samples (570 columns wide) are kept apart
                (self.swatches if near(c2 - c1, 570) else self.rects).append((pen, r1, c1, r2, c2))
            elif op == "52":
                self.points.append((pen, row(f[2]), col(f[1])))
            elif op == "150":
                t = re.match(r'150 (-?\d+) (-?\d+) "(.*)"$', l)
                self.texts.append((pen, row(t.group(2)), col(t.group(1)), t.group(3)))
            elif op == "151":
                # the slice from D(a2) to D(a1), D(t) = (32767 - t) * 360 / 32767 + 90
                back = lambda d: round(32767 - (float(d) - 90) * 32767 / 360)
                self.pies.append((pen, back(f[5]), back(f[4])))

    def text(self, t):
        return [x for x in self.texts if x[3] == t]


def histogram():
    # h5: counts 1 2 1 0 3 in five equal bins from 0 to 10
    g = Graph("h5.gph")
    r = sorted(g.rects, key=lambda x: x[2])
    check(len(r) == 4, "h5: four bars (one bin empty): %d" % len(r))
    if len(r) == 4:
        w = r[0][4] - r[0][2]
        bins = [round((x[2] - r[0][2]) / w) for x in r]
        check(bins == [0, 1, 2, 4], "h5: bars in bins 0 1 2 4: %s" % bins)
        zero = r[0][3]
        unit = (zero - r[0][1]) / 1
        heights = [(zero - x[1]) / unit for x in r]
        check(all(near(h, c, 0.01) for h, c in zip(heights, [1, 2, 1, 3])), "h5: heights 1 2 1 3: %s" % heights)
        check(all(near(x[3], zero) for x in r), "h5: every bar stands on the row of 0")
    g = Graph("hwide.gph")
    r = sorted(g.rects, key=lambda x: x[2])
    check(len(r) == 3, "xlabel(0,20): three bars: %d" % len(r))
    if len(r) == 3:
        w = r[0][4] - r[0][2]
        check([round((x[2] - r[0][2]) / w) for x in r] == [0, 1, 2], "xlabel(0,20): bins 0 1 2 of width 4")
        hs = [r[0][3] - x[1] for x in r]
        check(near(hs[0], hs[2]) and near(hs[0], 3 * hs[1], 5), "xlabel(0,20): heights 3 1 3: %s" % hs)
    g = Graph("hone.gph")
    check(not [l for l in g.lines if l[0] == 3], "one observation: no curve")
    g = Graph("hlog.gph")
    r = sorted(g.rects, key=lambda x: x[2])
    check(len(r) == 2 and near(r[0][4] - r[0][2], r[1][4] - r[1][2]) and near(r[0][4], r[1][2]),
          "log: two equal bins meeting at 10")
    if len(r) == 2:
        check(near(r[0][3] - r[0][1], 2 * (r[1][3] - r[1][1]), 4), "log: counts 2 and 1")

    # hnorm: percents and a curve whose area over the range is the closed form
    xs = [1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 6, 6, 7]
    n, lo, hi, nb = len(xs), 1.0, 7.0, 5
    width = (hi - lo) / nb
    counts = [0] * nb
    for x in xs:
        counts[min(int((x - lo) / width), nb - 1)] += 1
    pct = [100.0 * c / n for c in counts]
    mean = sum(xs) / n
    sd = math.sqrt(sum((x - mean) ** 2 for x in xs) / (n - 1))
    g = Graph("hnorm.gph")
    r = sorted(g.rects, key=lambda x: x[2])
    check(len(r) == nb, "hnorm: %d bars" % len(r))
    curve = sorted([l for l in g.lines if l[0] == 3], key=lambda l: l[2])
    check(len(curve) == 100, "hnorm: the curve in 100 pieces: %d" % len(curve))
    if len(r) == nb and curve:
        zero = r[0][3]
        rows_per_pct = (zero - r[0][1]) / pct[0]
        for b, p in zip(r, pct):
            check(near((zero - b[1]) / rows_per_pct, p, 0.2), "hnorm: bar of %.3f%%" % p)
        c0, cols_per_x = r[0][2], (r[0][4] - r[0][2]) / width
        area = 0.0
        for l in curve:
            x1, x2 = lo + (l[2] - c0) / cols_per_x, lo + (l[4] - c0) / cols_per_x
            y1, y2 = (zero - l[1]) / rows_per_pct, (zero - l[3]) / rows_per_pct
            area += (x2 - x1) * (y1 + y2) / 2
        phi = lambda z: 0.5 * (1 + math.erf(z / math.sqrt(2)))
        want = width * 100 * (phi((hi - mean) / sd) - phi((lo - mean) / sd))
        check(abs(area - want) / want < 0.01, "hnorm: curve area %.3f, closed form %.3f" % (area, want))
        check(abs(sum(p * width for p in pct) - width * 100) < 1e-9, "hnorm: bars' area")
    g = Graph("hbig.gph")
    check(len(g.rects) == 1, "a constant of 1e300: one bar holds every value: %d" % len(g.rects))
    g = Graph("hby.gph")
    heads = [t[3] for t in g.texts if t[3].startswith("g==") or t[3] == "Total"]
    check(heads == ["g==1", "g==2", "g==3", "Total"], "by(g) totals: headings %s" % heads)
    check(bool(g.text("Histograms by g")), "by(g): the default b1title")
    g = Graph("hresc.gph")
    heads = [t for t in g.texts if t[3] == "g==3"]
    check(len(heads) == 1, "Rescale: group 3 has its panel")
    if heads:
        # nothing drawn below group 3's heading but its frame and axes
        h = heads[0]
        below = [x for x in g.rects if x[1] > h[1] and abs(x[2] - h[2]) < 6000]
        check(not below, "Rescale: no bars in the empty group's panel")


def barbox():
    g = Graph("bpos.gph")
    bottoms = {round(x[3]) for x in g.rects}
    check(len(g.rects) == 3 and max(bottoms) - min(bottoms) <= TOL, "bar: positive bars share their base")
    g = Graph("bneg.gph")
    r = sorted(g.rects, key=lambda x: x[2])
    if len(r) == 2:
        # the first bar (3) stands on the row of 0, the second (-2) hangs from it
        check(near(r[0][3], r[1][1]), "bar: the negative bar hangs from the row of 0")
        check(near((r[0][3] - r[0][1]) * 2, (r[1][3] - r[1][1]) * 3, 4), "bar: heights 3 and 2")
    else:
        check(False, "bar: two bars, %d" % len(r))
    g = Graph("bstack.gph")
    r = g.rects
    check(len(r) == 2, "stack: two bars")
    if len(r) == 2:
        up = [x for x in r if x[0] == 2][0]
        down = [x for x in r if x[0] == 3][0]
        check(near(up[3], down[1]), "stack: 3 rises from 0, -2 falls from 0")
        check(near(up[2], down[2]) and near(up[4], down[4]), "stack: one slot")
    g = Graph("balt.gph")
    labels = [t for t in g.texts if re.fullmatch(r"1[1-8]", t[3])]
    rows = sorted({round(t[1]) for t in labels})
    check(len(labels) == 8 and len(rows) == 2, "alt: 8 labels in two rows %s" % rows)
    if len(rows) == 2:
        second = sorted(t[3] for t in labels if round(t[1]) == rows[1])
        check(second == ["12", "14", "16", "18"], "alt: odd groups on the second row %s" % second)
    g = Graph("baltb2.gph")
    labels = sorted(t[3] for t in g.texts if re.fullmatch(r"1[1-8]", t[3]))
    check(labels == ["11", "13", "15", "17"], "alt under b2title: odd groups dropped %s" % labels)
    g = Graph("bxone.gph")
    boxlines = [l for l in g.lines if l[0] == 2]
    check(len(boxlines) == 9 and all(near(l[1], boxlines[0][1]) and near(l[3], boxlines[0][1]) for l in boxlines),
          "box: one observation draws a degenerate box")
    g = Graph("bxempty.gph")
    check(len([l for l in g.lines if l[0] == 3]) == 9, "box: the empty cell leaves its slot blank")

    def widest(g):
        return max(abs(l[4] - l[2]) for l in g.lines if l[0] == 2 and near(l[1], l[3]))
    a, b = widest(Graph("bxv.gph")), widest(Graph("bxplain.gph"))
    check(near(a, 4 * b, 8), "vwidth: four times the mean count, four times the width: %s %s" % (a, b))


def oneway():
    g = Graph("o1.gph")
    ticks = [l for l in g.lines if l[0] == 2]
    check(len(ticks) == 6, "oneway: a tick per observation")
    g = Graph("oconst.gph")
    cols = {round(l[2]) for l in g.lines if l[0] == 2}
    check(len(g.lines) >= 4 and len(cols) == 1, "constant: every tick at one column")
    check(bool(g.text("5")) and bool(g.text("6")), "constant: the range 5 to 6")
    g = Graph("ow.gph")
    by = {}
    for p in g.points:
        by[round(p[2])] = by.get(round(p[2]), 0) + 1
    check(sorted(by.values()) == [3, 3, 6], "weights 1 1 2 0: dots 3 3 6 and none: %s" % sorted(by.values()))
    g = Graph("oby.gph")
    names = [t[3] for t in sorted(g.texts, key=lambda t: t[1]) if ", " in t[3]]
    want = [s + ", " + v for v in ("a", "b") for s in ("g==1", "g==2", "g==3", "Total")]
    check(names == want, "by(g) totals: eight strips %s" % names)


def matrix():
    g = Graph("mhalf.gph")
    frames = [l for l in g.lines if l[0] == 1]
    check(len(frames) >= 40, "half: ten framed cells")
    centred = sorted(t[3] for t in g.texts if t[3] in ("1", "2", "100", "200"))
    left = sorted(t[3] for t in g.texts if t[3] in ("10", "20", "1000", "2000"))
    check(centred == ["1", "100", "2", "200"], "half: labels below columns 0 and 2: %s" % centred)
    check(left == ["10", "1000", "20", "2000"], "half: labels left of rows 1 and 3: %s" % left)
    diag = [t[3] for t in g.texts if t[3] in ("a", "b", "c", "d")]
    check(sorted(diag) == ["a", "b", "c", "d"], "half: names on the diagonal")
    g0, g1 = Graph("mdef.gph"), Graph("mlab.gph")
    n0 = len([l for l in g0.lines if l[0] == 1])
    n1 = len([l for l in g1.lines if l[0] == 1])
    check(n0 == 8, "default labels: only the frames of two cells, no ticks: %d" % n0)
    check(n1 > n0, "label: tick marks")
    g = Graph("mconL.gph")
    check(g.linetos >= 2, "connect(L): drawn as l, a line through the points")


def piestar():
    g = Graph("pie.gph")
    check([p[1:] for p in g.pies] == [(0, 8191), (8191, 16382), (16382, 32767)],
          "pie 1 1 2: slices %s" % [p[1:] for p in g.pies])
    legend = [t[3] for t in g.texts if "%" in t[3]]
    check(legend == ["  25% a", "  25% b", "  50% c"], "pie: legend %s" % legend)
    g = Graph("pieby.gph")
    heads = [t for t in g.texts if re.fullmatch(r"g==\d|Total", t[3])]
    check(len(heads) == 5, "pie by(g) totals: five panels")
    if len(heads) == 5:
        tot = [t for t in heads if t[3] == "Total"][0]
        check(all(tot[1] > t[1] and tot[2] > t[2] for t in heads if t is not tot),
              "pie by(g) totals: Total lower right of a 3 x 3 grid")
    g = Graph("star2.gph")
    check(not g.points, "star of two: no circle in the keys")
    # the star of the last panel: spoke 0 straight up, spoke 1 straight right
    spokes = [l for l in g.lines if l[0] == 2]
    if len(spokes) >= 4:
        c = spokes[-4]
        check(near(c[2], c[4]) and c[3] < c[1], "star of two: the first spoke points up")
        d = spokes[-2]
        check(near(d[1], d[3]) and d[4] > d[2], "star of two: the second spoke points right")
    g = Graph("starsel.gph")
    heads = sorted(int(t[3]) for t in g.texts if re.fullmatch(r"\d+", t[3]))
    check(heads == [3, 4, 5, 6], "select(3 .): observations 3 to the last %s" % heads)


{"histogram": histogram, "barbox": barbox, "oneway": oneway, "matrix": matrix, "piestar": piestar}[transcript]()
for f in failures:
    print("graph7_styles: " + f)
sys.exit(1 if failures else 0)
