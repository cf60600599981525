"""The libraries of the tree and the layers they use, read from
src/CMakeLists.txt: shared by the layer checks."""
import os
import re
import shlex


def read(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return f.read()


def strip_comments(text):
    return re.sub(r'#[^\n]*', '', text)


def library_uses(root, problems=None):
    """{name: {'folder', 'uses', 'closure'}} for every library declared by
    `zanto_library(<name> <folder> [USES ...])` (`app` by its own link list).
    A USES of no library is added to problems when given."""
    cmake = strip_comments(read(os.path.join(root, 'src', 'CMakeLists.txt')))
    libs = {}
    for m in re.finditer(r'zanto_library\(\s*(\w+)\s+(\S+)((?:\s+USES\b[^)]*)?)\)', cmake):
        uses = m.group(3).split()[1:] if m.group(3).strip() else []
        libs[m.group(1)] = {'folder': m.group(2), 'uses': uses}
    m = re.search(r'target_link_libraries\(\s*zanto_app\s+PUBLIC(.*?)\)', cmake, re.S)
    if m:
        libs['app'] = {'folder': 'app',
                       'uses': [w[len('zanto_'):] for w in re.findall(r'\bzanto_\w+', m.group(1))
                                if w[len('zanto_'):] in libs]}
    for name, lib in libs.items():
        for u in lib['uses']:
            if u not in libs and problems is not None:
                problems.append(f"src/CMakeLists.txt: {name} uses {u}, which is no library")
    for name, lib in libs.items():
        seen, todo = set(), list(lib['uses'])
        while todo:
            u = todo.pop()
            if u in libs and u not in seen:
                seen.add(u)
                todo.extend(libs[u]['uses'])
        lib['closure'] = seen
    return libs


def command_words(entry):
    """The words of a compile_commands.json entry's command without those
    that name what it writes (the object and the dependency file)."""
    out, skip = [], False
    for w in shlex.split(entry['command']):
        if skip:
            skip = False
            continue
        if w in ('-o', '-MF', '-MT', '-MQ'):
            skip = True
            continue
        if w in ('-MD', '-MMD'):
            continue
        out.append(w)
    return out
