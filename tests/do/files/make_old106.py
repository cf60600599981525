#!/usr/bin/env python3
"""Writes old106.dta, a dataset file of release 106 laid out byte by byte:
variables "a.b" (double, the sort key, its third value the old missing value
2^333) and "y" (float), data label "old data".  Run once; the file is
committed beside the transcript test that reads it."""
import struct

def field(text, width):
    b = text.encode("ascii")
    return b + b"\0" * (width - len(b))

rows = [(1.0, 10.0), (2.0, 20.0), (2.0 ** 333, 30.0)]
out = bytearray()
# header: release, byte order 2 (least significant byte first), file type,
# unused, nvar, nobs, data label (32), time stamp (17 characters and a NUL)
out += bytes([106, 2, 1, 0]) + struct.pack("<hi", 2, len(rows))
out += field("old data", 32) + field("14 Dec 2026 09:35", 18)
out += b"df"                                   # types: double, float
out += field("a.b", 9) + field("y", 9)         # names
out += struct.pack("<hhh", 1, 0, 0)            # sorted by a.b
out += field("%9.0g", 12) + field("%9.0g", 12)  # formats
out += field("", 9) * 2                        # value-label names
out += field("the key", 32) + field("", 32)    # variable labels
out += bytes(3)                                # characteristics: terminator
for a, y in rows:
    out += struct.pack("<df", a, y)
assert struct.pack("<d", 2.0 ** 333).hex() == "000000000000c054"
with open("old106.dta", "wb") as f:
    f.write(out)
