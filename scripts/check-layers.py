#!/usr/bin/env python3
"""Checks that every include of the product follows the layers its CMakeLists.txt files declare.

Each layer folder declares itself with korvane_layer(NAME [WIDGETS] USES layer ... QT ...). A file
of a layer may include its own folder's headers and those of the layers it uses, directly or
through the layers they use; nothing else of the tree (no other layer, no sim/, tests/ or
bench/). The simulator includes nothing of the product. Prints one line per offending include
(file:line) and exits 1 when there is any.

--self-test copies the tree's sources, plants an include against the order and expects the
check to find exactly that include.

The layer table of docs/architecture.md (a row per folder, its last column the layers it uses)
is checked against the declarations too, so that the map stays true of the tree."""
import os
import re
import shutil
import sys
import tempfile

LAYER_RE = re.compile(r'korvane_layer\(\s*(\w+)([^)]*)\)', re.S)
INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_EXT = ('.h', '.cpp')
HOUSES = ('sim', 'tests', 'bench')  # folders outside the layers


def read_declarations(root):
    """{folder: (the layers it uses, whether it is a widget layer)} from the CMakeLists.txt files."""
    layers = {}
    for entry in sorted(os.listdir(root)):
        cmake = os.path.join(root, entry, 'CMakeLists.txt')
        if not os.path.isfile(cmake):
            continue
        for m in LAYER_RE.finditer(open(cmake, encoding='utf-8').read()):
            if m.group(1) != entry:
                raise SystemExit(f'{cmake}: layer {m.group(1)} declared in folder {entry}')
            words = m.group(2).split()
            uses, mode = [], None
            for w in words:
                if w in ('USES', 'QT', 'WIDGETS'):
                    mode = w
                elif mode == 'USES':
                    uses.append(w)
            layers[entry] = (uses, 'WIDGETS' in words)
    return layers


def read_layers(root):
    return {name: uses for name, (uses, _widgets) in read_declarations(root).items()}


def closure(layers):
    allowed = {}

    def visit(name, seen):
        if name in allowed:
            return allowed[name]
        if name in seen:
            raise SystemExit(f'layers form a cycle through {name}')
        result = {name}
        for use in layers.get(name, []):
            if use not in layers:
                raise SystemExit(f'layer {name} uses {use}, which is not a layer')
            result |= visit(use, seen | {name})
        allowed[name] = result
        return result

    for name in layers:
        visit(name, set())
    return allowed


def sources(folder):
    for base, _dirs, files in os.walk(folder):
        for f in sorted(files):
            if f.endswith(SOURCE_EXT):
                yield os.path.join(base, f)


def check(root):
    layers = read_layers(root)
    if not layers:
        return [f'{root}: no layers declared']
    allowed = closure(layers)
    problems = []
    owners = dict(allowed)
    owners['sim'] = {'sim'}
    for owner, may in sorted(owners.items()):
        for path in sources(os.path.join(root, owner)):
            rel = os.path.relpath(path, root)
            for number, line in enumerate(open(path, encoding='utf-8', errors='replace'), 1):
                m = INCLUDE_RE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if '/' not in target:
                    # A file of the same folder (generated .moc files and the like included).
                    continue
                folder = target.split('/', 1)[0]
                if folder in may:
                    continue
                if folder in layers:
                    why = f'{owner} does not use the layer {folder}'
                elif folder in HOUSES:
                    why = f'{folder}/ is not part of the product'
                else:
                    continue  # not a folder of ours
                problems.append(f'{rel}:{number}: includes "{target}": {why}')
    return problems


def check_map(root, layers):
    path = os.path.join(root, 'docs', 'architecture.md')
    if not os.path.isfile(path):
        return []
    text = open(path, encoding='utf-8').read()
    section = text.split('## The layers', 1)[-1].split('\n## ', 1)[0]
    rows = {}
    for line in section.splitlines():
        m = re.match(r'\|\s*`(\w+)/`\s*\|.*\|\s*([^|]*?)\s*\|\s*$', line)
        if m:
            uses = [u.strip() for u in m.group(2).split(',') if u.strip() not in ('', '—')]
            rows[m.group(1)] = sorted(uses)
    problems = []
    for name in sorted(set(layers) | set(rows)):
        if name not in rows:
            problems.append(f'docs/architecture.md: the layer table has no row for {name}/')
        elif name not in layers:
            problems.append(f'docs/architecture.md: {name}/ is in the layer table but not a layer')
        elif rows[name] != sorted(layers[name]):
            problems.append(f'docs/architecture.md: {name}/ uses {", ".join(rows[name]) or "—"} '
                            f'in the table, {", ".join(sorted(layers[name])) or "—"} in its '
                            'CMakeLists.txt')
    return problems


def self_test(root):
    with tempfile.TemporaryDirectory() as tmp:
        for entry in os.listdir(root):
            src = os.path.join(root, entry)
            if os.path.isdir(src) and os.path.isfile(os.path.join(src, 'CMakeLists.txt')) \
                    and entry not in ('tests', 'bench', 'build'):
                shutil.copytree(src, os.path.join(tmp, entry),
                                ignore=shutil.ignore_patterns('*.png', '*.wav', '*.qss'))
        before = check(tmp)
        if before:
            print('the copied tree already fails:', *before, sep='\n')
            return 1
        planted = os.path.join(tmp, 'net', 'pricequotes.h')
        with open(planted, 'a', encoding='utf-8') as f:
            f.write('#include "chart/chartwidget.h"\n')
        lines = sum(1 for _ in open(planted, encoding='utf-8'))
        after = check(tmp)
        want = f'net/pricequotes.h:{lines}: includes "chart/chartwidget.h": ' \
               'net does not use the layer chart'
        if after != [want]:
            print('planted include not found as expected; got:', *after, sep='\n')
            return 1
    print('self-test: the planted include was found')
    return 0


def main():
    args = sys.argv[1:]
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
    if args and args[0] == '--self-test':
        return self_test(root)
    problems = check(root) + check_map(root, read_layers(root))
    for p in problems:
        print(p)
    if problems:
        print(f'{len(problems)} problem(s) with the layers', file=sys.stderr)
        return 1
    print('every include follows the layers')
    return 0


if __name__ == '__main__':
    sys.exit(main())
