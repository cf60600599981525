#!/usr/bin/env python3
"""The tree shows the layers: a library includes only shared headers of its own
layer and of the libraries below it, and src/README.md draws every library.

    check_layers.py <source root>

A library is declared by `zanto_library(<name> <folder> [USES ...])` in
src/CMakeLists.txt (`app` by its own link list there); its shared headers live
in src/include/zanto/<name>/.  Each file of a library's folder (not of its
subfolders that are libraries of their own) and each of its shared headers
may include `zanto/<lib>/...` only for <lib> itself or a library in the
closure of its USES.  A relative include ("../x/y.h") is read as the file it
names: a shared header is held to the same rule, any other file must lie in
the library's own folder or in the folder of a library it sits in and uses
(a command library in its engine's, a family of models in its subsystem's).
The unit tests of tests/<folder> (zanto_unit_tests in tests/CMakeLists.txt)
are held to the library they link.  Prints every offence and exits 1 when
there is one.
"""
import os
import re
import sys

from layers import library_uses, read, strip_comments

root = sys.argv[1] if len(sys.argv) > 1 else '.'
src = os.path.join(root, 'src')
inc_root = os.path.join(src, 'include', 'zanto')
problems = []


# ---- the libraries and what each may use ---------------------------------------------
layers = library_uses(root, problems)
libs = {name: (lib['folder'], lib['uses']) for name, lib in layers.items()}
allowed = {name: lib['closure'] | {name} for name, lib in layers.items()}
folders = {folder: name for name, (folder, _) in libs.items()}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"](zanto/[^">]+)[">]', re.M)
RELATIVE = re.compile(r'^\s*#\s*include\s*"(\.\./[^"]+)"', re.M)


def private_folders(lib):
    """The folders whose private headers a library sees: its own, and that
    of each library it uses whose folder holds its own."""
    own = libs[lib][0]
    seen = [own]
    for other in allowed[lib]:
        folder = libs[other][0]
        if other != lib and own.startswith(folder + '/'):
            seen.append(folder)
    return seen


def check_relative(path, lib, what, rel, text):
    for m in RELATIVE.finditer(text):
        target = os.path.normpath(os.path.join(os.path.dirname(path), m.group(1)))
        shared = os.path.relpath(target, os.path.join(src, 'include'))
        if not shared.startswith('..'):
            check_target(rel, lib, what, shared, m.group(1))
            continue
        if what == 'tests of' and not os.path.relpath(target, os.path.join(root, 'tests')).startswith('..'):
            continue  # the tests' own support files
        inside = os.path.relpath(target, src)
        folder = os.path.dirname(inside)
        if inside.startswith('..') or what != 'library' or folder not in private_folders(lib):
            problems.append(f"{rel} ({what} {lib}): includes {m.group(1)}, a private file of "
                            f"{folders.get(folder, 'no library')}")


def check_target(rel, lib, what, target, written):
    parts = target.split('/')
    if len(parts) != 3 or parts[0] != 'zanto':
        problems.append(f"{rel}: includes {written}, which is not in a library's header folder")
        return
    owner = parts[1]
    if owner not in libs:
        problems.append(f"{rel}: includes {written}, whose folder is no library")
    elif owner not in allowed[lib]:
        problems.append(f"{rel} ({what} {lib}): includes {written}, a header of {owner}, "
                        f"which {lib} does not use")


def check_file(path, lib, what):
    rel = os.path.relpath(path, root)
    text = read(path)
    check_relative(path, lib, what, rel, text)
    for m in INCLUDE.finditer(text):
        check_target(rel, lib, what, m.group(1), m.group(1))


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
