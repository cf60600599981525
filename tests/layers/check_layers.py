#!/usr/bin/env python3
"""The tree shows the layers: a library includes only shared headers of its own
layer and of the libraries below it, and src/README.md draws every library.

    check_layers.py <source root>

A library is declared by `zanto_library(<name> <folder> [USES ...])` in
src/CMakeLists.txt (`app` by its own link list there); its shared headers live
in src/include/zanto/<name>/.  Each file of a library's folder (not of its
subfolders that are libraries of their own) and each of its shared headers
may include `zanto/<lib>/...` only for <lib> itself or a library in the
closure of its USES.  The unit tests of tests/<folder> (zanto_unit_tests in
tests/CMakeLists.txt) are held to the library they link.  Prints every
offence and exits 1 when there is one.
"""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else '.'
src = os.path.join(root, 'src')
inc_root = os.path.join(src, 'include', 'zanto')
problems = []


def read(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return f.read()


def strip_comments(text):
    return re.sub(r'#[^\n]*', '', text)


# ---- the libraries and what each may use ---------------------------------------------
cmake = strip_comments(read(os.path.join(src, 'CMakeLists.txt')))
libs = {}  # name -> (folder, direct uses)
for m in re.finditer(r'zanto_library\(\s*(\w+)\s+(\S+)((?:\s+USES\b[^)]*)?)\)', cmake):
    uses = m.group(3).split()[1:] if m.group(3).strip() else []
    libs[m.group(1)] = (m.group(2), uses)
m = re.search(r'target_link_libraries\(\s*zanto_app\s+PUBLIC(.*?)\)', cmake, re.S)
if m:
    libs['app'] = ('app', [w[len('zanto_'):] for w in re.findall(r'\bzanto_\w+', m.group(1))
                           if w[len('zanto_'):] in libs])
for name, (_, uses) in libs.items():
    for u in uses:
        if u not in libs:
            problems.append(f"src/CMakeLists.txt: {name} uses {u}, which is no library")


def closure(name):
    seen, todo = set(), list(libs[name][1])
    while todo:
        u = todo.pop()
        if u in libs and u not in seen:
            seen.add(u)
            todo.extend(libs[u][1])
    return seen


allowed = {name: closure(name) | {name} for name in libs}
folders = {folder: name for name, (folder, _) in libs.items()}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"](zanto/[^">]+)[">]', re.M)


def check_file(path, lib, what):
    rel = os.path.relpath(path, root)
    for m in INCLUDE.finditer(read(path)):
        target = m.group(1)
        parts = target.split('/')
        if len(parts) != 3:
            problems.append(f"{rel}: includes {target}, which is not in a library's header folder")
            continue
        owner = parts[1]
        if owner not in libs:
            problems.append(f"{rel}: includes {target}, whose folder is no library")
        elif owner not in allowed[lib]:
            problems.append(f"{rel} ({what} {lib}): includes {target}, a header of {owner}, "
                            f"which {lib} does not use")


CODE = ('.cpp', '.cc', '.c', '.h', '.hpp', '.def', '.inc')

# ---- the shared headers ------------------------------------------------------------------
for entry in sorted(os.listdir(inc_root)):
    path = os.path.join(inc_root, entry)
    if not os.path.isdir(path):
        problems.append(f"src/include/zanto/{entry}: a shared header outside a library's folder")
        continue
    if entry not in libs:
        problems.append(f"src/include/zanto/{entry}/: a header folder of no library")
        continue
    for dp, _, files in os.walk(path):
        for f in sorted(files):
            if f.endswith(CODE):
                check_file(os.path.join(dp, f), entry, 'header of')

# ---- the libraries' own files ------------------------------------------------------------
for folder, lib in sorted(folders.items()):
    path = os.path.join(src, folder)
    if not os.path.isdir(path):
        problems.append(f"src/{folder}: the folder of {lib} is missing")
        continue
    for f in sorted(os.listdir(path)):
        p = os.path.join(path, f)
        if os.path.isfile(p) and f.endswith(CODE):
            check_file(p, lib, 'library')

# ---- the unit tests ----------------------------------------------------------------------
tests_cmake = os.path.join(root, 'tests', 'CMakeLists.txt')
if os.path.isfile(tests_cmake):
    text = strip_comments(read(tests_cmake))
    for m in re.finditer(r'zanto_unit_tests\(\s*(\w+)\s+(\S+?)[\s)]', text):
        lib, folder = m.group(1), m.group(2)
        name = folder.replace('/', '_')
        # a test that also links the test support (the whole program) may see everything
        if re.search(r'target_link_libraries\(\s*test_' + re.escape(name) + r'\b[^)]*zanto_testsupport', text):
            continue
        if lib not in libs:
            problems.append(f"tests/CMakeLists.txt: tests/{folder} names {lib}, which is no library")
            continue
        path = os.path.join(root, 'tests', folder)
        if not os.path.isdir(path):
            continue
        for f in sorted(os.listdir(path)):
            p = os.path.join(path, f)
            if os.path.isfile(p) and f.endswith(CODE):
                check_file(p, lib, 'tests of')

# ---- the diagram ---------------------------------------------------------------------------
readme = read(os.path.join(src, 'README.md'))
blocks = re.findall(r'^```[^\n]*\n(.*?)^```', readme, re.S | re.M)
drawn = set(re.findall(r'[A-Za-z_]\w*', blocks[0])) if blocks else set()
for name in sorted(libs):
    if name not in drawn:
        problems.append(f"src/README.md: the diagram does not draw {name}")

for p in problems:
    print(p)
if problems:
    print(f"{len(problems)} layer offences")
    sys.exit(1)
print(f"layers: {len(libs)} libraries, every include goes down, every library drawn")
