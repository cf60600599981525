#!/usr/bin/env python3
"""Each shared header sits with the library that defines what it declares.

    check_declarations.py <source root> <build directory>

The routines a header of src/include/zanto/<lib>/ declares at namespace scope
are looked up among the routines each library's archive defines (nm on
<build>/src/libzanto_<name>.a): each must be a routine of <lib>.  So a lower
library never includes the declaration of a routine above it, which only the
link would catch, and a routine is declared with the library that defines
it, not in a header of a library below or beside it.  A routine no library
defines (an inline one, a hook's type) is left alone; a name several
libraries define (overloads) counts for <lib> when <lib> defines it.  Prints
every offence and exits 1 when there is one.
"""
import collections
import os
import re
import subprocess
import sys

from layers import library_uses, read

root, build = sys.argv[1], sys.argv[2]
inc_root = os.path.join(root, 'src', 'include', 'zanto')


def strip(text):
    """The text without comments, string and character literals and
    preprocessor lines."""
    text = re.sub(r'//[^\n]*|/\*.*?\*/', ' ', text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])*'", "''", text)
    return re.sub(r'^\s*#[^\n]*(?:\\\n[^\n]*)*', ' ', text, flags=re.M)


TOKEN = re.compile(r'[A-Za-z_]\w*|::|\S')
NOT_ROUTINES = {'typedef', 'using', 'template', 'friend', 'static_assert', 'enum', 'class', 'struct', 'union'}


def routine_name(stmt):
    """The name a statement declares as a routine, or None."""
    if not stmt or stmt[0] in NOT_ROUTINES or 'operator' in stmt or '(' not in stmt:
        return None
    p = stmt.index('(')
    if p == 0 or '=' in stmt[:p] or not re.match(r'[A-Za-z_]\w*$', stmt[p - 1]):
        return None
    if p >= 2 and stmt[p - 2] == '::':
        return None  # a member or a routine of another namespace, defined elsewhere
    if stmt[p - 1] in ('decltype', 'alignas', 'sizeof', '__attribute__'):
        return None
    return stmt[p - 1]


def declared_routines(text):
    """The routines declared at namespace scope (outside classes, function
    bodies and initialisers), each with its namespace."""
    names = []
    scopes = []  # ('ns', name) | ('extern',) | ('opaque',)
    stmt = []
    for tok in TOKEN.findall(strip(text)):
        opaque = any(s[0] == 'opaque' for s in scopes)
        if tok == '{':
            if opaque:
                scopes.append(('opaque',))
            elif stmt[:1] == ['namespace']:
                scopes.append(('ns', ''.join(stmt[1:])))
            elif stmt == ['extern', '""']:
                scopes.append(('extern',))
            else:
                scopes.append(('opaque',))
            stmt = []
        elif tok == '}':
            if scopes:
                scopes.pop()
            if not any(s[0] == 'opaque' for s in scopes):
                stmt = []
        elif opaque:
            continue
        elif tok == ';':
            name = routine_name(stmt)
            if name:
                ns = '::'.join(s[1] for s in scopes if s[0] == 'ns' and s[1])
                names.append(f"{ns}::{name}" if ns else name)
            stmt = []
        else:
            stmt.append(tok)
    return names


# ---- what each library defines -------------------------------------------------------
defined_by = collections.defaultdict(set)  # qualified routine name -> libraries
archives = os.path.join(build, 'src')
for f in sorted(os.listdir(archives)):
    m = re.fullmatch(r'libzanto_(\w+)\.a', f)
    if not m:
        continue
    out = subprocess.run(['nm', '-C', '--defined-only', os.path.join(archives, f)],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        sym = re.match(r'[0-9a-f]+ [TWV] ([^(]+)\(', line)
        if sym:
            # A routine that returns a std::string carries its ABI tag:
            # "name[abi:cxx11](...)".
            defined_by[re.sub(r'\[abi:\w+\]', '', sym.group(1))].add(m.group(1))
if not defined_by:
    print(f"{archives}: no library archives (build first)")
    sys.exit(1)

libs = library_uses(root)
problems = []
for lib in sorted(os.listdir(inc_root)):
    if lib not in libs:
        continue  # check_layers.py reports a header folder of no library
    for dp, _, files in os.walk(os.path.join(inc_root, lib)):
        for f in sorted(files):
            if not f.endswith(('.h', '.hpp')):
                continue
            path = os.path.join(dp, f)
            rel = os.path.relpath(path, root)
            for name in declared_routines(read(path)):
                where = defined_by.get(name, set())
                if not where or lib in where:
                    continue
                for owner in sorted(where):
                    if owner in libs and lib in libs[owner]['closure']:
                        how = f"a library above {lib}"
                    elif owner in libs and owner in libs[lib]['closure']:
                        how = f"a library below {lib}"
                    else:
                        how = f"which does not use {lib}"
                    offence = f"{rel}: declares {name}, a routine of {owner}, {how}, not of {lib}"
                    problems.append(offence)

for p in problems:
    print(p)
if problems:
    print(f"{len(problems)} declarations away from their library "
          "(a shared header declares only routines of its own library)")
    sys.exit(1)
print("declarations: every shared header declares only routines of its own library")
