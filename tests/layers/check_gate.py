#!/usr/bin/env python3
"""Every file outside the platform layer reaches the file system by name only
through the write gate of zanto/platform/platform.h (plat_openwrite,
plat_makedir, plat_openread and the held-folder kit): read from the compiled
code itself, so that a writer nobody remembered is found.

    check_gate.py <source root> <build folder> [--list]

Each object of the system's libraries and of the executable (the archives
build/src/libzanto_<lib>.a, members named <file>.o, and the objects of the
zanto executable) outside src/platform/ is listed with `nm -u`; a reference
to a C library or C++ library call that opens, makes, renames, removes,
links or changes to a path by name (open, creat, fopen, mkdir, chdir,
rename, symlink, mkfifo, the file streams, std::filesystem, ...), or to one
of the platform's raw routines (plat_open with its mode bits, plat_mkdir,
plat_chdir), is an offence, unless ALLOWED below names that file and that
routine.  A source file outside src/platform/ that includes the raw header
zanto/platform/plat_raw.h is an offence on the same terms.  Prints every
offence and exits 1 when there is one.  With --list it also prints, for
each file, the routines of the gate it calls: the list every path the system
writes, makes, follows, locks or waits on is read from.
"""
import os
import re
import subprocess
import sys

from layers import library_uses, read

# The callers above the gate allowed one of its raw routines, each with why.
# This is the only list of exceptions: everything else goes through the gate.
ALLOWED = {
    # `cd` changes the current folder by the name typed; the platform's chdir
    # applies the shared-folder rule to the folders on the way.
    'src/frontend/frontend_commands.cpp': {'plat_chdir'},
}

# C library calls that reach the file system by name to write, make, follow
# or wait on it (with their 64-bit and fortified forms).
LIBC = re.compile(r'^(?:__)?(?:open|openat|creat|fopen|freopen|fdopen_path|mkdir|mkdirat|chdir|fchdir|chroot|'
                  r'rename|renameat|renameat2|link|linkat|symlink|symlinkat|unlink|unlinkat|rmdir|remove|'
                  r'mkfifo|mkfifoat|mknod|mknodat|truncate|chmod|fchmodat|chown|lchown|fchownat|utime|utimes|'
                  r'utimensat|mkstemp|mkostemp|mkstemps|mkostemps|mkdtemp|tmpfile|tmpnam|tempnam|syscall|'
                  r'gzopen|gzopen64|name_to_handle_at|open_by_handle_at)(?:64)?(?:_2)?(?:@.*)?$')
# C++ library calls of the same kind (demangled).
CXX = re.compile(r'std::(?:__cxx11::)?basic_(?:filebuf|fstream|ofstream|ifstream)<|std::filesystem::|'
                 r'std::experimental::filesystem::')
# The platform's raw routines by path (zanto/platform/plat_raw.h).
RAW = {'plat_open(char const*, int)': 'plat_open', 'plat_mkdir(char const*)': 'plat_mkdir',
       'plat_chdir(char const*)': 'plat_chdir'}
RAW_HEADER = re.compile(r'^\s*#\s*include\s*[<"]zanto/platform/plat_raw\.h[">]', re.M)
GATE = 'src/platform/'

# The gate's routines that write, make, rename, remove, lock, follow or wait
# on a path (for --list).
GATE_CALLS = re.compile(r'^(plat_(?:openwrite|openread|makedir|rename|unlink|rmdir|makewritable|setmode|copymode|'
                        r'resolvelinks|opendir|writeprivate|spawn|runwait|dlopen|chdir|held\w*)|'
                        r'fio_(?:open|openlocal|openappend|openupdate|rawopen|copy|mkdir|writetarget|fetch|download)|'
                        r'fio_pendingfile::\w+|fio_inplacefile::\w+)\(')

args = [a for a in sys.argv[1:] if a != '--list']
listing = '--list' in sys.argv[1:]
root = args[0] if len(args) > 0 else '.'
build = args[1] if len(args) > 1 else os.path.join(root, 'build')
problems = []
calls = {}


def offences(source, symbols):
    for sym in symbols:
        m = GATE_CALLS.match(sym)
        if m:
            calls.setdefault(source, set()).add(m.group(1))
    allowed = ALLOWED.get(source, set())
    for sym in sorted(symbols):
        if sym in RAW:
            if RAW[sym] not in allowed:
                problems.append(f"{source}: calls {RAW[sym]}, a raw routine of the platform; "
                                f"it reaches the file system outside the gate")
        elif LIBC.match(sym) or CXX.search(sym):
            problems.append(f"{source}: calls {sym.split('@')[0]}, which reaches the file system outside the gate")


def undefined(path):
    """{object member: set of undefined symbols (demangled)} of an archive or object."""
    p = subprocess.run(['nm', '-A', '-u', '-C', path], capture_output=True, text=True)
    if p.returncode != 0:
        problems.append(f"{path}: nm failed: {p.stderr.strip()}")
        return {}
    found = {}
    for line in p.stdout.splitlines():
        # "<archive>:<member>:                 U <symbol>" or "<object>:                 U <symbol>"
        m = re.match(r'^(.*?):\s+U (.+)$', line)
        if not m:
            continue
        where = m.group(1)
        member = where[len(path) + 1:] if where.startswith(path + ':') else where
        found.setdefault(member, set()).add(m.group(2).strip())
    return found


# ---- the libraries' objects --------------------------------------------------------------
libs = library_uses(root)
checked = 0
for name, lib in sorted(libs.items()):
    folder = lib['folder']
    archive = os.path.join(build, 'src', f'libzanto_{name}.a')
    if not os.path.isfile(archive):
        problems.append(f"{os.path.relpath(archive, build)}: missing (build the system first)")
        continue
    if ('src/' + folder + '/').startswith(GATE):
        continue
    for member, symbols in undefined(archive).items():
        base = os.path.basename(member)
        if not base.endswith('.o') or base.startswith('cmake_pch'):
            continue
        checked += 1
        offences(f"src/{folder}/{base[:-2]}", symbols)

# ---- the executable's own objects --------------------------------------------------------
exe_dir = os.path.join(build, 'src', 'CMakeFiles', 'zanto.dir')
for dp, _, files in os.walk(exe_dir):
    for f in sorted(files):
        if f.endswith('.o') and not f.startswith('cmake_pch'):
            obj = os.path.join(dp, f)
            checked += 1
            for symbols in undefined(obj).values():
                offences('src/' + os.path.relpath(obj, exe_dir)[:-2], symbols)

# ---- the raw header --------------------------------------------------------------------------
src = os.path.join(root, 'src')
for dp, _, files in os.walk(src):
    for f in sorted(files):
        path = os.path.join(dp, f)
        rel = os.path.relpath(path, root).replace(os.sep, '/')
        if rel.startswith(GATE) or rel.startswith('src/include/zanto/platform/') or \
                not f.endswith(('.cpp', '.cc', '.c', '.h', '.hpp', '.inc')):
            continue
        if RAW_HEADER.search(read(path)) and rel not in ALLOWED:
            problems.append(f"{rel}: includes zanto/platform/plat_raw.h, the raw routines under the gate")

if listing:
    for source in sorted(calls):
        print(f"{source}: {' '.join(sorted(calls[source]))}")
for p in problems:
    print(p)
if problems:
    print(f"{len(problems)} ways to the file system outside the gate")
    sys.exit(1)
print(f"gate: {checked} objects outside src/platform/ reach the file system only through the gate")
