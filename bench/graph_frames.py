#!/usr/bin/env python3
"""The Graph window's frames on the page, in one run of `zanto --web`
(bench/graph_frames.sh starts it): an 800 x 600 graph redrawn in a loop
while the page (bench/webui_page.py's stand-in, the same WebSocket) counts
the PNG frames it receives, against the PNG exporter writing the same
bitmap to /dev/shm in a loop.

    graph_frames.py URLFILE WORKDIR [GRAPHS] [EXPORTS]

The page's frames are paced at most one per 100 ms: the target is that
the page keeps up with 10 frames a second while the graph is redrawn."""
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webui_page  # noqa: E402

GRAPH = """gdi init 8 6 255 255 255
gdi linergb = 0 0 0
gdi penchange
forvalues j = 1/200 {
    gdi line `=`j'*150' 0 `=32000-`j'*150' 32000
}
gdi shadergb = 0 0 255
gdi shadechange
gdi rectangle 5000 5000 15000 15000
gdi end
"""


class FramePage(webui_page.Page):
    def __init__(self, *a):
        super().__init__(*a)
        self.graph = None       # the Graph window's entry of the windows message
        self.frames = []        # (time, width, height) of each frame
        self.marks = []         # the rows seen, for waiting on a marker

    def apply(self, m):
        super().apply(m)
        if m.get("t") == "windows":
            for w in m["list"]:
                if w.get("graph"):
                    self.graph = w

    def binary(self, payload):
        # The window's handle, then the PNG: its IHDR holds width and height.
        width, height = struct.unpack("!II", payload[4 + 16:4 + 24])
        self.frames.append((time.monotonic(), width, height))

    def wait_row(self, text, limit=600):
        until = time.monotonic() + limit
        while not self.shows(text):
            if time.monotonic() > until:
                raise SystemExit(f"page: no row {text!r}")
            self.pump(0.02)


def main():
    urlfile, work = sys.argv[1:3]
    graphs = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    exports = int(sys.argv[4]) if len(sys.argv) > 4 else 200
    with open(os.path.join(work, "one.do"), "w") as f:
        f.write(GRAPH + 'display "drawn"\n')
    with open(os.path.join(work, "loop.do"), "w") as f:
        f.write(f"forvalues i = 1/{graphs} {{\n    quietly do one.do\n}}\ndisplay \"loop done\"\n")
    with open(os.path.join(work, "export.do"), "w") as f:
        f.write(f"forvalues i = 1/{exports} {{\n    quietly translate @Graph /dev/shm/zbench_frames.png, replace\n}}\n"
                "display \"export done\"\n")
    page = webui_page.connect(urlfile, FramePage)
    page.type_line("do one.do")
    page.wait_row("drawn")
    until = time.monotonic() + 10
    while page.graph is None and time.monotonic() < until:
        page.pump(0.05)
    g = page.graph
    if g is None:
        raise SystemExit("page: no Graph window")
    # The window's client area made 800 x 600, as a drag of its border would.
    page.send({"t": "rect", "w": g["h"], "x": 0, "y": 0,
               "cx": 800 + g["cx"] - g["icx"], "cy": 600 + g["cy"] - g["icy"]})
    page.pump(1.0)
    page.frames.clear()
    start = time.monotonic()
    page.type_line("do loop.do")
    page.wait_row("loop done")
    took = time.monotonic() - start
    page.pump(0.3)   # the last frame
    sizes = sorted({(w, h) for _, w, h in page.frames})
    n = len(page.frames)
    print(f"page: {graphs} graphs drawn in {took:.2f} s ({graphs / took:.1f} graphs/s); "
          f"{n} frames received, {n / took:.1f} frames/s; frame sizes {sizes}")
    gaps = [b[0] - a[0] for a, b in zip(page.frames, page.frames[1:])]
    if gaps:
        gaps.sort()
        print(f"page: gap between frames median {gaps[len(gaps) // 2] * 1000:.0f} ms, "
              f"shortest {gaps[0] * 1000:.0f} ms")
    start = time.monotonic()
    page.type_line("do export.do")
    page.wait_row("export done")
    took = time.monotonic() - start
    print(f"exporter: {exports} PNG files of the same picture to /dev/shm in {took:.2f} s "
          f"({exports / took:.1f} files/s)")
    try:
        os.remove("/dev/shm/zbench_frames.png")
    except OSError:
        pass
    page.type_line("exit, clear")
    try:
        page.pump(1.0)
    except SystemExit:
        pass


if __name__ == "__main__":
    main()
