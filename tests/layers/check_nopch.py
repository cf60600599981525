#!/usr/bin/env python3
"""Every file of the libraries is compiled without the precompiled header.

    check_nopch.py <source root> <build directory>
    check_nopch.py <source root> <build directory> <file> <include>

A precompiled header of standard headers, where a build shares one, hides a
standard include a file lacks; every other build (./dev run's) then fails on
it.  The test build shares one among the unit tests only, and compiles the
files of src/ without it.  The first form reads the build's
compile_commands.json: every .cpp of src/ is compiled without a shared
header (a file compiled with one must also be compiled without it).  The
second form shows that the build catches a missing include: the file's
command without the header passes on the file and fails on a copy of it
without the include line, and the copy passes when the include is given on
the command line (and with the shared header, where the build also compiles
the file with one).  Prints every offence and exits 1 when there is one.
"""
import json
import os
import subprocess
import sys
import tempfile

from layers import command_words

root, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
with open(os.path.join(build, 'compile_commands.json')) as f:
    entries = json.load(f)
src = os.path.join(root, 'src') + os.sep


def uses_pch(entry):
    return 'cmake_pch' in entry['command']


commands = {}  # source file -> {True: with the header, False: without}
for e in entries:
    path = os.path.normpath(os.path.join(e['directory'], e['file']))
    if path.startswith(src) and path.endswith('.cpp'):
        commands.setdefault(path, {})[uses_pch(e)] = e


def syntax_only(entry, source, extra=()):
    """The entry's command checking source, syntax only, writing nothing
    (extra: options added to the command)."""
    out = [w for w in command_words(entry) if w != '-c']
    original = os.path.normpath(os.path.join(entry['directory'], entry['file']))
    out = [source if os.path.normpath(os.path.join(entry['directory'], w)) == original else w for w in out]
    return subprocess.run(out + list(extra) + ['-fsyntax-only'], cwd=entry['directory'], capture_output=True, text=True)


problems = []
if len(sys.argv) == 3:
    for path, by in sorted(commands.items()):
        if False not in by:
            problems.append(f"{os.path.relpath(path, root)}: compiled only with the precompiled header")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} files never compiled without the precompiled header")
        sys.exit(1)
    print(f"nopch: each of the {len(commands)} files of src/ is compiled without the precompiled header")
    sys.exit(0)

path, include = os.path.normpath(os.path.join(root, sys.argv[3])), sys.argv[4]
by = commands.get(path, {})
if False not in by:
    print(f"{sys.argv[3]}: no command without the precompiled header in compile_commands.json")
    sys.exit(1)
with open(path) as f:
    text = f.read()
line = f"#include {include}\n"
if line not in text:
    print(f"{sys.argv[3]}: no line {line.strip()}")
    sys.exit(1)
with tempfile.TemporaryDirectory() as tmp:
    copy = os.path.join(tmp, os.path.basename(path))
    with open(copy, 'w') as f:
        f.write(text.replace(line, '', 1))
    given = ['-include', include.strip('<>"')]
    checks = [('the file without the header', by[False], path, (), 0),
              (f'the copy without {include}, without the header', by[False], copy, (), 1),
              (f'the copy without {include}, with {include} given on the command line', by[False], copy, given, 0)]
    if True in by:
        checks.append((f'the copy without {include}, with the header', by[True], copy, (), 0))
    for what, entry, source, extra, want in checks:
        r = syntax_only(entry, source, extra)
        if (r.returncode != 0) != bool(want):
            problems.append(f"{what}: exit {r.returncode}, want {'a failure' if want else 0}\n{r.stderr[-2000:]}")
for p in problems:
    print(p)
if problems:
    sys.exit(1)
print(f"nopch: {sys.argv[3]} without {include} fails its compile without the precompiled header, "
      f"which {include} given on the command line lets through")
