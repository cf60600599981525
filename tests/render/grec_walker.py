#!/usr/bin/env python3
"""Walks a graph record stream written by the recorder and prints one line per
record: the opcode, then its arguments in order (the attribute record prints
its sub-kind and then the sub-kind's arguments).  Texts print as "text" with
their characters; doubles with %.17g.

Written from the record format tables alone (opcodes, argument kinds,
attribute sub-kinds), independently of the recorder's code, so the unit tests
can compare what the recorder wrote with what the format says it means.

A stream is a well-formed graph when it starts with the header record, every
record is complete, texts carry their terminating zero, and the data ends
exactly at the end record (opcode 15).

    grec_walker.py FILE...

Each file's output starts with a line "== FILE"; a malformed one ends with a
line "!! reason".  Exit status 0 when every file is well formed, else 1.
"""
import struct
import sys

# Argument kinds: B byte, h short, i int, d double, T text.
OPCODES = {
    129: "BBB",
    0: "hhddBBB",
    15: "",
    48: "hhhh",
    49: "hh",
    50: "hh",
    51: "hhhh",
    52: "hh",
    53: "i",
    54: "",
    55: "",
    56: "T",
    57: "hh",
    58: "hh",
    59: "",
    60: "",
    61: "hhh",
    144: "",
    145: "",
    146: "hhhiiii",
    147: "hhh",
    149: "hhh",
    150: "hhT",
    151: "hhhdd",
    152: "hhhhT",
    153: "hhhhi",
    154: "hhhhd",
}

# Attribute sub-kinds of opcode 148; "D" is the dash record (short n, n+1 ints).
SUBKINDS = {
    1: "B", 2: "h", 3: "B", 4: "BBB", 5: "", 6: "BBB", 7: "d", 8: "B", 9: "",
    10: "BBB", 11: "d", 12: "h", 13: "B", 14: "B", 15: "", 16: "d", 17: "d",
    18: "d", 19: "d", 20: "D", 21: "B", 22: "B", 23: "d", 24: "d", 25: "d",
    26: "d", 27: "dd", 28: "dd", 29: "B", 30: "B", 31: "T", 32: "B", 33: "B",
}


class Malformed(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.order = "<"
        self.font = False

    def take(self, n):
        if self.pos + n > len(self.data):
            raise Malformed("record cut short at byte %d" % self.pos)
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def value(self, kind):
        if kind == "B":
            return str(self.take(1)[0])
        if kind == "h":
            return str(struct.unpack(self.order + "h", self.take(2))[0])
        if kind == "i":
            return str(struct.unpack(self.order + "i", self.take(4))[0])
        if kind == "d":
            return "%.17g" % struct.unpack(self.order + "d", self.take(8))[0]
        if kind == "T":
            n = struct.unpack(self.order + "h", self.take(2))[0]
            if n < 1:
                raise Malformed("text length %d at byte %d" % (n, self.pos - 2))
            text = self.take(n)
            if self.font and n > 128:
                raise Malformed("font name of %d characters" % (n - 1))
            if text[-1] != 0 or 0 in text[:-1]:
                raise Malformed("text without its single terminating zero at byte %d" % (self.pos - n))
            return '"' + text[:-1].decode("latin-1") + '"'
        if kind == "D":
            n = struct.unpack(self.order + "h", self.take(2))[0]
            if n < 0 or n > 19:
                raise Malformed("dash count %d" % n)
            return " ".join([str(n)] + [self.value("i") for _ in range(n + 1)])
        raise AssertionError(kind)


def walk(data):
    r = Reader(data)
    lines = []
    first = True
    while True:
        if r.pos >= len(data):
            raise Malformed("no end record")
        start = r.pos
        op = r.take(1)[0]
        if first and op != 129:
            raise Malformed("the stream does not start with the header record")
        first = False
        if op == 148:
            sub = r.take(1)[0]
            if sub not in SUBKINDS:
                raise Malformed("unknown attribute sub-kind %d at byte %d" % (sub, start))
            r.font = sub == 31
            args = [str(sub)] + [r.value(k) for k in SUBKINDS[sub]]
            r.font = False
        elif op in OPCODES:
            args = [r.value(k) for k in OPCODES[op]]
        else:
            raise Malformed("unknown opcode %d at byte %d" % (op, start))
        if op == 129:
            if args[0] != "132":
                raise Malformed("header magic %s" % args[0])
            r.order = "<" if args[2] == "2" else ">"
        lines.append(" ".join([str(op)] + args))
        if op == 15:
            if r.pos != len(data):
                raise Malformed("%d bytes after the end record" % (len(data) - r.pos))
            return lines


def main():
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    status = 0
    out = []
    for path in sys.argv[1:]:
        out.append("== " + path)
        with open(path, "rb") as f:
            data = f.read()
        try:
            out.extend(walk(data))
        except Malformed as e:
            out.append("!! %s" % e)
            status = 1
    sys.stdout.write("".join(line + "\n" for line in out))
    return status


if __name__ == "__main__":
    sys.exit(main())
