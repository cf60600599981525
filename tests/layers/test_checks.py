#!/usr/bin/env python3
"""The tree checks catch what they are for: each runs on a small tree of a
few libraries, passes on it as it is and fails on each deliberately bad change.

    test_checks.py <source root> [<node_modules>]

The page's module check runs when <node_modules> holds prettier and eslint
(./dev test installs them into the build tree); otherwise its cases are
skipped.
"""
import os
import shutil
import subprocess
import sys
import tempfile

root = os.path.abspath(sys.argv[1])
node_modules = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
layers_dir = os.path.join(root, 'tests', 'layers')
have_js_tools = node_modules is not None and all(
    os.access(os.path.join(node_modules, '.bin', tool), os.X_OK) for tool in ('prettier', 'eslint'))

# platform <- low <- high (high uses low); side uses low; low_cmd (low/cmd) uses low.
TREE = {
    'src/CMakeLists.txt': 'zanto_library(platform platform)\nzanto_library(low low USES platform)\n'
                          'zanto_library(high high USES low)\n'
                          'zanto_library(side side USES low)\nzanto_library(low_cmd low/cmd USES low)\n',
    'src/README.md': '```\nhigh side low_cmd\nlow\nplatform\n```\n',
    'src/include/zanto/platform/platform.h': 'int plat_openwrite(const char* path);\n',
    'src/include/zanto/platform/plat_raw.h': 'int plat_open(const char* path, int mode);\n',
    'src/platform/os.cpp': '#include <fcntl.h>\n#include "zanto/platform/platform.h"\n'
                           '#include "zanto/platform/plat_raw.h"\n'
                           'int plat_open(const char* path, int mode) { return open(path, mode, 0666); }\n'
                           'int plat_openwrite(const char* path) { return plat_open(path, O_WRONLY | O_CREAT); }\n',
    'src/include/zanto/low/low.h': 'int low_fn(int);\n',
    'src/include/zanto/high/high.h': '#include <string>\n#include "zanto/low/low.h"\nint high_fn(int);\n'
                                     'std::string high_name();\n',
    'src/include/zanto/side/side.h': 'int side_fn(int);\n',
    'src/low/low_private.h': 'int low_helper();\n',
    'src/low/low.cpp': '#include "zanto/low/low.h"\n#include "low_private.h"\n'
                       'int low_helper() { return 1; }\nint low_fn(int x) { return x + low_helper(); }\n',
    'src/low/cmd/cmd.cpp': '#include "../low_private.h"\nint low_cmd_fn() { return low_helper(); }\n',
    'src/high/high_private.h': 'int high_helper();\n',
    'src/high/high.cpp': '#include "zanto/high/high.h"\n#include "zanto/platform/platform.h"\n'
                         'int high_fn(int x) { return low_fn(x) + plat_openwrite("x"); }\n'
                         'std::string high_name() { return "high"; }\n',
    'src/side/side.cpp': '#include "zanto/side/side.h"\nint side_fn(int x) { return x; }\n',
    'tests/support/helper.h': 'inline int helper() { return 0; }\n',
    'tests/low/test_low.cpp': '#include "../support/helper.h"\n#include "zanto/low/low.h"\n',
    'tests/CMakeLists.txt': 'zanto_unit_tests(low low)\n',
    'src/webui/assets/page.js': "import { on } from './core.js';\n\nexport function show(text) {\n  on('x', () => text);\n}\n",
}

# (name, check, file, text appended, a phrase the report must hold); None: the tree as it is.
CASES = [
    ('layers pass', 'layers', None, None, 'every include goes down'),
    ('relative include of a higher library\'s private header', 'layers',
     'src/low/low.cpp', '#include "../high/high_private.h"\n', 'a private file of high'),
    ('relative include of a higher library\'s shared header', 'layers',
     'src/low/low.cpp', '#include "../include/zanto/high/high.h"\n', 'a header of high, which low does not use'),
    ('relative include of a used library\'s private header from beside it', 'layers',
     'src/side/side.cpp', '#include "../low/low_private.h"\n', 'a private file of low'),
    ('a shared header including a private file', 'layers',
     'src/include/zanto/high/high.h', '#include "../../../high/high_private.h"\n', 'a private file of high'),
    ('a test including a private file of another folder', 'layers',
     'tests/low/test_low.cpp', '#include "../../src/high/high_private.h"\n', 'a private file of high'),
    ('declarations pass', 'declarations', None, None, 'every shared header declares only'),
    ('a lower header declaring only a higher routine', 'declarations',
     'src/include/zanto/low/extra.h', 'int high_fn(int);\n', 'high_fn, a routine of high, a library above low'),
    ('a lower header declaring a higher routine beside its own', 'declarations',
     'src/include/zanto/low/low.h', 'int high_fn(int);\n', 'high_fn, a routine of high, a library above low'),
    ('a lower header declaring a higher routine that returns a string', 'declarations',
     'src/include/zanto/low/low.h', '#include <string>\nstd::string high_name();\n',
     'high_name, a routine of high, a library above low'),
    ('a higher header declaring a lower routine beside its own', 'declarations',
     'src/include/zanto/high/high.h', 'int low_helper();\n', 'low_helper, a routine of low, a library below high'),
    ('a header declaring routines of two unrelated libraries', 'declarations',
     'src/include/zanto/high/high.h', 'int side_fn(int);\n', 'a routine of side, which does not use high'),
    ('gate pass', 'gate', None, None, 'reach the file system only through the gate'),
    ('a library opening a file for writing by itself', 'gate', 'src/high/high.cpp',
     '#include <fcntl.h>\nint bad_open() { return open("x", O_WRONLY | O_CREAT, 0600); }\n',
     'src/high/high.cpp: calls open, which reaches the file system outside the gate'),
    ('a library calling the platform\'s raw open', 'gate', 'src/low/low.cpp',
     '#include "zanto/platform/plat_raw.h"\nint bad_raw() { return plat_open("x", 1); }\n',
     'src/low/low.cpp: calls plat_open, a raw routine of the platform'),
    ('a library including the raw header', 'gate', 'src/side/side.cpp',
     '#include "zanto/platform/plat_raw.h"\n',
     'src/side/side.cpp: includes zanto/platform/plat_raw.h'),
    ('a file stream written by a library of its own', 'gate', 'src/low/cmd/cmd.cpp',
     '#include <fstream>\nvoid bad_stream() { std::ofstream("x") << 1; }\n',
     'src/low/cmd/cmd.cpp: calls std::basic_ofstream'),
    ('a folder made through std::filesystem', 'gate', 'src/side/side.cpp',
     '#include <filesystem>\nbool bad_dir() { return std::filesystem::create_directory("x"); }\n',
     'src/side/side.cpp: calls std::filesystem::'),
    ('a C stream opened for appending', 'gate', 'src/high/high.cpp',
     '#include <cstdio>\nvoid* bad_fopen() { return std::fopen("x", "a"); }\n',
     'src/high/high.cpp: calls fopen'),
    ('a FIFO made and the current folder changed', 'gate', 'src/low/low.cpp',
     '#include <sys/stat.h>\n#include <unistd.h>\nint bad_fifo() { return mkfifo("x", 0600) + chdir("/"); }\n',
     'src/low/low.cpp: calls mkfifo'),
    ('a raw system call', 'gate', 'src/low/low.cpp',
     '#include <sys/syscall.h>\n#include <unistd.h>\nlong bad_call() { return syscall(SYS_openat, 0, "x", 0); }\n',
     'src/low/low.cpp: calls syscall'),
    ('format pass', 'format', None, None, 'in the style of .clang-format'),
    ('an unformatted line', 'format', 'src/low/low.cpp', 'int  f( ) {return 1;}\n', 'src/low/low.cpp: not in the style'),
    ('page modules pass', 'js', None, None, 'every module of src/webui/assets'),
    ('an unformatted line of a page module', 'js', 'src/webui/assets/page.js', 'export const  a=1\n',
     'src/webui/assets/page.js: not in the style of prettier'),
    ('a page module using an undefined name', 'js', 'src/webui/assets/page.js',
     'export const b = undefinedName;\n', "'undefinedName' is not defined"),
    ('a page module with a variable never used', 'js', 'src/webui/assets/page.js',
     'export function f() {\n  const unused = 1;\n}\n', "'unused' is assigned a value but never used"),
]


def make_tree(base):
    for rel, text in TREE.items():
        path = os.path.join(base, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write(text)
    shutil.copy(os.path.join(root, '.clang-format'), base)
    # Formatted first, so that only the bad change is out of style.
    for rel in TREE:
        if rel.endswith(('.cpp', '.h')):
            subprocess.run(['clang-format', '-i', '--style=file', os.path.join(base, rel)], check=True)


def build_archives(base):
    out = os.path.join(base, 'build', 'src')
    os.makedirs(out, exist_ok=True)
    for lib, folder in (('platform', 'platform'), ('low', 'low'), ('high', 'high'), ('side', 'side'),
                        ('low_cmd', 'low/cmd')):
        objs = []
        d = os.path.join(base, 'src', folder)
        # Members named as the build names them: <file>.o
        lib_out = os.path.join(out, 'objects', lib)
        os.makedirs(lib_out, exist_ok=True)
        for f in sorted(os.listdir(d)):
            if f.endswith('.cpp'):
                obj = os.path.join(lib_out, f + '.o')
                subprocess.run(['g++', '-std=c++20', '-c', '-I', os.path.join(base, 'src', 'include'), '-I', d,
                                os.path.join(d, f), '-o', obj], check=True)
                objs.append(obj)
        subprocess.run(['ar', 'rcs', os.path.join(out, f'libzanto_{lib}.a')] + objs, check=True)


def run_check(check, base):
    if check == 'layers':
        cmd = [sys.executable, os.path.join(layers_dir, 'check_layers.py'), base]
    elif check == 'js':
        cmd = [os.path.join(root, 'tests', 'webui', 'check_js.sh'), base, node_modules]
    elif check == 'gate':
        build_archives(base)
        cmd = [sys.executable, os.path.join(layers_dir, 'check_gate.py'), base, os.path.join(base, 'build')]
    elif check == 'declarations':
        build_archives(base)
        cmd = [sys.executable, os.path.join(layers_dir, 'check_declarations.py'), base, os.path.join(base, 'build')]
    else:
        cmd = [os.path.join(root, 'tests', 'format', 'check_format.sh'), base]
    p = subprocess.run(cmd, capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


failures = 0
for name, check, rel, text, phrase in CASES:
    if check == 'js' and not have_js_tools:
        print(f"skip {name}: prettier and eslint are not installed (./dev test installs them)")
        continue
    with tempfile.TemporaryDirectory() as base:
        make_tree(base)
        if rel is not None:
            path = os.path.join(base, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'a') as f:
                f.write(text)
        rc, out = run_check(check, base)
        want_rc = 0 if rel is None else 1
        if rc != want_rc or phrase not in out:
            failures += 1
            print(f"FAIL {name}: exit {rc} (want {want_rc}), report lacks {phrase!r}:\n{out}")
        else:
            print(f"ok   {name}")
if failures:
    sys.exit(1)
