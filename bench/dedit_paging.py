#!/usr/bin/env python3
"""The Data Editor on the page (bench/dedit_vs_list.sh starts the run):
`edit` over a dataset already in the working folder, then 1,000 PgDn and
100 thumb jumps sent as the page sends them; each waits until the grid's
new drawing list (the painted cells) arrives.  Prints the totals and the
median time from a PgDn to its painted cells.

    dedit_paging.py URLFILE DATASET [PGDN] [JUMPS]"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webui_page  # noqa: E402

VK_NEXT = 34
SB_THUMBPOSITION = 4


class EditorPage(webui_page.Page):
    def __init__(self, *a):
        super().__init__(*a)
        self.dedit = None       # the last grid message
        self.count = 0          # grid messages received

    def apply(self, m):
        super().apply(m)
        if m.get("t") == "dedit" and m.get("w"):
            self.dedit = m
            self.count += 1

    def next_paint(self, limit=120):
        """Waits for the next grid message; its arrival time."""
        seen = self.count
        until = time.monotonic() + limit
        while self.count == seen:
            if time.monotonic() > until:
                raise SystemExit("page: the grid was not painted again")
            self.pump(0.01)
        return time.monotonic()


def median(xs):
    xs = sorted(xs)
    return xs[len(xs) // 2]


def main():
    urlfile, dataset = sys.argv[1:3]
    pgdn = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    jumps = int(sys.argv[4]) if len(sys.argv) > 4 else 100
    page = webui_page.connect(urlfile, EditorPage)
    page.type_line("set memory 400m")
    page.type_line(f"use {dataset}")
    page.type_line("edit")
    until = time.monotonic() + 600
    while page.dedit is None:
        if time.monotonic() > until:
            raise SystemExit("page: the editor did not open")
        page.pump(0.05)
    # Let the first layout and paints settle.
    end = time.monotonic() + 1.0
    while time.monotonic() < end:
        page.pump(0.05)
    frame, grid = page.dedit["w"], page.dedit["grid"]
    latencies = []
    start = time.monotonic()
    for _ in range(pgdn):
        sent = time.monotonic()
        page.send({"t": "key", "w": frame, "vk": VK_NEXT, "shift": False, "ctrl": False})
        latencies.append(page.next_paint() - sent)
    paging = time.monotonic() - start
    start = time.monotonic()
    pos = page.dedit.get("v", [0, 99])[0]
    for i in range(jumps):
        target = (i * 37 + 13) % 100
        if target == pos:
            target = (target + 50) % 100
        page.send({"t": "scroll", "w": grid, "code": SB_THUMBPOSITION, "pos": target})
        page.next_paint()
        pos = target
    jumping = time.monotonic() - start
    print(f"editor (page): {pgdn} PgDn in {paging:.3f} s, {jumps} thumb jumps in {jumping:.3f} s, "
          f"together {paging + jumping:.3f} s")
    print(f"editor (page): PgDn to painted cells median {median(latencies) * 1000:.2f} ms, "
          f"slowest {max(latencies) * 1000:.2f} ms; {page.dedit['v']} thumb at the end")


if __name__ == "__main__":
    main()
