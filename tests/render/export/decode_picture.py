#!/usr/bin/python3
"""Decodes a PNG or TIFF file with Pillow and writes what a test compares:
a line "WIDTH HEIGHT MODE" and then the pixels as raw RGB bytes, top row
first.  The writers' tests run it on every file they write, so the pixels are
checked by a reader that shares no code with the writers."""
import sys

from PIL import Image

with Image.open(sys.argv[1]) as im:
    im.load()
    mode = im.mode
    rgb = im.convert("RGB")
    sys.stdout.buffer.write(b"%d %d %s\n" % (im.width, im.height, mode.encode()))
    sys.stdout.buffer.write(rgb.tobytes())
