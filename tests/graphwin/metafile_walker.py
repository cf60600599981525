#!/usr/bin/env python3
"""Reads a Windows metafile (with or without its placeable header, or the
clipboard's 16-byte picture block before it) or an enhanced metafile, record
by record, from the formats' published record layouts alone, and prints what
it found as one JSON object.  Any breach of the layout is an error (exit 1).

usage: metafile_walker.py wmf|wmfpict|emf FILE
"""
import json
import struct
import sys


def fail(msg):
    print(json.dumps({"error": msg}))
    sys.exit(1)


def walk_wmf(data, pict):
    out = {}
    pos = 0
    if pict:
        if len(data) < 16:
            fail("short picture block")
        mm, xext, yext, hmf = struct.unpack_from("<iiiI", data, 0)
        out["pict"] = [mm, xext, yext]
        pos = 16
    elif len(data) >= 22 and struct.unpack_from("<I", data, 0)[0] == 0x9AC6CDD7:
        words = struct.unpack_from("<10H", data, 0)
        key, hmf, left, top, right, bottom, inch, reserved, checksum = struct.unpack_from("<IHhhhhHIH", data, 0)
        x = 0
        for w in words:
            x ^= w
        out["placeable"] = {"handle": hmf, "box": [left, top, right, bottom], "inch": inch,
                            "reserved": reserved, "checksum_ok": x == checksum}
        pos = 22
    start = pos
    if len(data) - pos < 18:
        fail("short header")
    mtype, hsize, version, size, nobjects, maxrecord, members = struct.unpack_from("<HHHIHIH", data, pos)
    if mtype not in (1, 2) or hsize != 9 or version not in (0x100, 0x300):
        fail("bad header %d %d %x" % (mtype, hsize, version))
    if size * 2 != len(data) - start:
        fail("size %d words, file has %d bytes" % (size, len(data) - start))
    pos += 18
    functions = {}
    records = 0
    largest = 0
    window = {}
    eof = False
    while pos < len(data):
        if len(data) - pos < 6:
            fail("short record at %d" % pos)
        rsize, func = struct.unpack_from("<IH", data, pos)
        if rsize < 3 or pos + rsize * 2 > len(data):
            fail("bad record size %d at %d" % (rsize, pos))
        largest = max(largest, rsize)
        records += 1
        functions[func] = functions.get(func, 0) + 1
        params = data[pos + 6:pos + rsize * 2]
        if func in (0x020B, 0x020C):
            y, x = struct.unpack_from("<hh", params, 0)
            window["org" if func == 0x020B else "ext"] = [x, y]
        if func == 0x0000:
            eof = True
            pos += rsize * 2
            break
        pos += rsize * 2
    if not eof:
        fail("no META_EOF")
    if pos != len(data):
        fail("bytes after META_EOF")
    if largest != maxrecord:
        fail("largest record %d, header says %d" % (largest, maxrecord))
    out.update({"records": records, "objects": nobjects, "window": window,
                "functions": {"%04x" % k: v for k, v in sorted(functions.items())}})
    return out


def walk_emf(data):
    if len(data) < 88:
        fail("short header")
    rtype, rsize = struct.unpack_from("<II", data, 0)
    if rtype != 1 or rsize < 88 or rsize % 4:
        fail("first record is not EMR_HEADER")
    bounds = struct.unpack_from("<4i", data, 8)
    frame = struct.unpack_from("<4i", data, 24)
    sig, version, nbytes, nrecords, nhandles = struct.unpack_from("<IIIIH", data, 40)
    device = struct.unpack_from("<2i", data, 72)
    mm = struct.unpack_from("<2i", data, 80)
    if sig != 0x464D4520:
        fail("bad signature")
    if nbytes != len(data):
        fail("header says %d bytes, file has %d" % (nbytes, len(data)))
    pos = 0
    records = 0
    types = {}
    sequence = []
    last = None
    total = 0
    while pos < len(data):
        if len(data) - pos < 8:
            fail("short record")
        t, s = struct.unpack_from("<II", data, pos)
        if s < 8 or s % 4 or pos + s > len(data):
            fail("bad record size %d at %d" % (s, pos))
        records += 1
        total += s
        types[t] = types.get(t, 0) + 1
        if t in (9, 10, 11):
            sequence.append([{9: "windowext", 10: "windoworg", 11: "viewportext"}[t]] +
                            list(struct.unpack_from("<2i", data, pos + 8)))
        if t in (37, 40):
            h, = struct.unpack_from("<I", data, pos + 8)
            if h == 0 or (h < 0x80000000 and h >= nhandles):
                fail("handle %d outside the table of %d" % (h, nhandles))
        last = t
        pos += s
    if last != 14:
        fail("EMR_EOF is not last")
    if types.get(14) != 1:
        fail("EMR_EOF more than once")
    if total != len(data):
        fail("record sizes do not sum to the file size")
    if records != nrecords:
        fail("%d records, header says %d" % (records, nrecords))
    return {"records": records, "handles": nhandles, "bounds": list(bounds), "frame": list(frame),
            "device": list(device), "millimeters": list(mm), "mapping": sequence,
            "types": {str(k): v for k, v in sorted(types.items())}}


def main():
    if len(sys.argv) != 3:
        fail("usage")
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        data = f.read()
    if kind == "emf":
        out = walk_emf(data)
    else:
        out = walk_wmf(data, kind == "wmfpict")
    print(json.dumps(out, sort_keys=True))


if __name__ == "__main__":
    main()
