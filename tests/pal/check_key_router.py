#!/usr/bin/env python3
"""One router decides where a person's key goes (src/pal/input_router.cpp).

The routines that hand a key to a menu or post it to a window are the
router's own: no other file of src/ may call them, so that a view (the
page's bridge) can only translate its input and hand it to pal_routekey,
and a new caller that decides for itself fails here.  Usage:
check_key_router.py SOURCE_DIR
"""
import pathlib
import re
import sys

# The routines that deliver a key somewhere, and the files that may call them.
DELIVERERS = ["pal_menukey", "pal_popupkey", "pal_user_keychar", "pal_user_key", "pal_user_type", "pal_user_char"]
ALLOWED = {"src/pal/input_router.cpp", "src/pal/user_input.cpp", "src/pal/menus.cpp"}


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def main():
    root = pathlib.Path(sys.argv[1])
    call = re.compile(r"\b(" + "|".join(DELIVERERS) + r")\s*\(")
    found = []
    for f in sorted((root / "src").rglob("*")):
        if f.suffix not in (".cpp", ".h") or "include" in f.relative_to(root).parts[:2]:
            continue
        rel = f.relative_to(root).as_posix()
        if rel in ALLOWED:
            continue
        for n, line in enumerate(strip_comments(f.read_text(encoding="utf-8")).splitlines(), 1):
            for m in call.finditer(line):
                found.append(f"{rel}:{n}: {m.group(1)} decides where a key goes; hand the key to pal_routekey")
    if not (root / "src/pal/input_router.cpp").is_file():
        found.append("src/pal/input_router.cpp: the router is missing")
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
