#!/usr/bin/env python3
"""Writes the .gph fixtures of the old-graph file transcripts into the
current folder, from the version-1 opcode table and the file header
(0x81 0x84 version byte-order):
  a.gph, b.gph, c.gph  version 1: extents 1000 x 2000, a line from the top
                       left to the bottom right corner of the source page,
                       a box, a pie, a text and a marker
  bad.gph              version 1 with an unknown opcode after the line
  cut.gph              version 1 cut inside the line record
  zero.gph             version 1 whose extents are 0
  three.gph            three bytes
  v33.gph, v9.gph, v70.gph, v6.gph   headers of other versions"""
import struct


def v1(*records):
    return bytes([0x81, 0x84, 1, 2]) + b"".join(records)


def rec(op, fmt="", *args):
    return bytes([op]) + struct.pack("<" + fmt, *args)


extents = rec(0, "hh", 1000, 2000)
line = rec(48, "hhhhB", 0, 0, 1000, 2000, 0)
box = rec(96, "hhhhB", 100, 100, 300, 500, 2)
pie = rec(104, "hhhhhB", 500, 1000, 200, 0, 8000, 1)
text = rec(64, "hhBBB", 500, 1000, 0, 0, 3) + b"ab\0"
mark = rec(33, "hh", 900, 1900)
end = bytes([15])

files = {
    "a.gph": v1(extents, rec(112, "B", 2), line, box, pie, text, mark, end),
    "b.gph": v1(extents, line, end),
    "c.gph": v1(extents, line, text, end),
    "bad.gph": v1(extents, line, bytes([200]), box, end),
    "cut.gph": v1(extents, line[:5]),
    "zero.gph": v1(rec(0, "hh", 0, 0), line, end),
    "three.gph": bytes([0x81, 0x84, 1]),
    "v33.gph": bytes([0x81, 0x84, 33, 2, 15]),
    "v9.gph": bytes([0x81, 0x84, 9, 2, 15]),
    "v70.gph": bytes([0x81, 0x84, 70, 2, 15]),
    "v6.gph": bytes([0x81, 0x84, 6, 2, 15]),
}
for name, data in files.items():
    with open(name, "wb") as f:
        f.write(data)
