#!/usr/bin/env python3
"""Every file name crosses to the file system at one edge.

    check_name_edge.py <source root> <build directory>

Reads, off the built archives (nm on <build>/src/libzanto_*.a), every object
that calls a routine of the C library that takes or gives a file name (open,
stat, rename, readdir, getcwd, readlink, exec, dlopen and their kin, stdio's
fopen, the C++ file streams and std::filesystem).  Each must be an object of
the platform library whose source includes "sys_names.h", the one place where
a name is converted: so a routine above the platform that reaches the disk
by itself, or a platform file that hands a name to the system without the
conversion, fails here whoever wrote it.  Prints every offence and exits 1
when there is one.
"""
import os
import re
import subprocess
import sys

root, build = sys.argv[1], sys.argv[2]

NAMED = {
    'open', 'open64', 'openat', 'openat64', 'creat', 'creat64', '__open_2', '__openat_2',
    'stat', 'stat64', 'lstat', 'lstat64', 'fstatat', 'fstatat64', 'statx', '__xstat', '__lxstat',
    '__fxstatat', 'access', 'faccessat', 'euidaccess', 'unlink', 'unlinkat', 'remove', 'rename',
    'renameat', 'renameat2', 'mkdir', 'mkdirat', 'rmdir', 'chdir', 'opendir', 'readdir', 'readdir64',
    'readdir_r', 'scandir', 'glob', 'nftw', 'ftw', 'getcwd', 'get_current_dir_name', '__getcwd_chk',
    'readlink', 'readlinkat', '__readlink_chk', '__readlinkat_chk', 'realpath', '__realpath_chk',
    'canonicalize_file_name', 'fopen', 'fopen64', 'freopen', 'freopen64', 'chmod', 'fchmodat', 'chown',
    'lchown', 'fchownat', 'symlink', 'symlinkat', 'link', 'linkat', 'mkfifo', 'mkfifoat', 'mknod',
    'mknodat', 'truncate', 'truncate64', 'statvfs', 'statfs', 'utime', 'utimes', 'utimensat',
    'execv', 'execvp', 'execvpe', 'execve', 'execl', 'execlp', 'execle', 'posix_spawn', 'posix_spawnp',
    'popen', 'system', 'dlopen', 'mkstemp', 'mkstemps', 'mkdtemp', 'mktemp', 'tmpnam', 'tempnam',
}
# The C++ library's own ways to a file by name.
CXX = re.compile(r'_ZNSt(?:7__cxx11)?(?:10filesystem|14basic_ifstream|14basic_ofstream|13basic_fstream|13basic_filebuf)')

problems = []
srcdir = os.path.join(root, 'src')
archives = sorted(f for f in os.listdir(os.path.join(build, 'src')) if f.startswith('libzanto_') and f.endswith('.a'))
if not archives:
    print(f'no archives in {build}/src')
    sys.exit(1)
gate = {}
for archive in archives:
    lib = archive[len('libzanto_'):-2]
    out = subprocess.run(['nm', '-u', '-A', os.path.join(build, 'src', archive)], capture_output=True, text=True,
                         check=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 3 or parts[-2] != 'U':
            continue
        obj = parts[0].split(':')[1]
        sym = parts[-1].split('@')[0]
        if sym not in NAMED and not CXX.match(sym):
            continue
        where = f'{archive}:{obj}'
        if lib != 'platform':
            problems.append(f'{where} calls {sym}: above the platform no routine names a file to the system')
            continue
        source = os.path.join(srcdir, 'platform', obj[:-2] if obj.endswith('.o') else obj)
        if source not in gate:
            try:
                with open(source, encoding='utf-8', errors='replace') as f:
                    gate[source] = re.search(r'^\s*#\s*include\s*"sys_names\.h"', f.read(), re.M) is not None
            except OSError:
                gate[source] = False
        if not gate[source]:
            problems.append(f'{where} calls {sym} without the conversion of sys_names.h')

for p in problems:
    print(p)
sys.exit(1 if problems else 0)
