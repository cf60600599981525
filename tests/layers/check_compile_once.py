#!/usr/bin/env python3
"""No file is compiled twice the same way by the test build.

    check_compile_once.py <build directory> [threads]

The test build, made from nothing by CI, compiles each source file once for
each set of options it needs: a second compile of a file with the same
command (the object's own path aside) is work that an object library would
share.  Reads the build's compile_commands.json and that of its separate
worker-thread build (threads/, both kinds in one build), which the second
form asks for.  Prints every file compiled more than
once the same way, and exits 1 when there is one.
"""
import json
import os
import sys
from collections import Counter

from layers import command_words

build = os.path.abspath(sys.argv[1])
databases = [os.path.join(build, 'compile_commands.json')]
if sys.argv[2:] == ['threads']:
    databases.append(os.path.join(build, 'threads', 'compile_commands.json'))


def same_way(entry):
    """The file and its command without what names its own output."""
    return os.path.normpath(os.path.join(entry['directory'], entry['file'])), ' '.join(command_words(entry))


seen = Counter()
for db in databases:
    if not os.path.isfile(db):
        print(f'{os.path.relpath(db, build)}: missing')
        sys.exit(1)
    with open(db) as f:
        for e in json.load(f):
            seen[same_way(e)] += 1
problems = sorted((path, n) for (path, _), n in seen.items() if n > 1)
for path, n in problems:
    print(f'{path}: compiled {n} times the same way')
if problems:
    print(f'{len(problems)} files compiled more than once the same way')
    sys.exit(1)
print(f'compile once: {sum(seen.values())} compiles, each file once for each way it is compiled')
