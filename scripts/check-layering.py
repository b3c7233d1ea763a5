#!/usr/bin/env python3
"""Checks that the subsystems under src/ form a layered include graph.

    check-layering.py [ROOT]

ROOT (default: the directory above this script) holds the top CMakeLists.txt, whose list
TARNU_SUBSYSTEMS declares the order of the subsystems from the ground floor up, the
directories src/<subsystem>/ and the file cmake/LayeringAllow.txt of exceptions.

Every line `#include "<subsystem>/..."` of a library source (any file under src/<subsystem>/
outside its tests/ directory) is an edge of the graph. The check fails when

  - a subsystem directory is missing from TARNU_SUBSYSTEMS;
  - a subsystem includes a subsystem that comes after it in TARNU_SUBSYSTEMS, or two subsystems
    include each other, unless the exact (subsystem, header) pair is an allowed exception;
  - an allowed exception is no longer used (the list stays as short as the code needs);
  - the DEPENDS of a subsystem's tarnu_subsystem() call differ from the subsystems its library
    sources include;
  - a test source (src/<subsystem>/tests/) includes a subsystem that its test binary does not
    link (the subsystem itself, the LIBRARIES of tarnu_subsystem_tests(), and all they depend
    on). Tests are executables on top of everything, so they are not held to the order.

Each line of cmake/LayeringAllow.txt reads "<subsystem> -> <header>: <reason>"; "#" starts a
comment. Exit code 0 when the graph is layered, 1 with one line per fault otherwise.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE_SUFFIXES = ('.h', '.hh', '.hpp', '.c', '.cc', '.cpp', '.cxx', '.inc')


def strip_cmake_comments(text):
    return '\n'.join(line.split('#', 1)[0] for line in text.splitlines())


def cmake_call_arguments(text, command):
    """Argument lists of every call of `command` in CMake text (comments removed)."""
    calls = []
    for m in re.finditer(r'\b%s\s*\(([^)]*)\)' % re.escape(command), strip_cmake_comments(text),
                         re.I):
        calls.append(m.group(1).split())
    return calls


def keyword_values(args, keyword, keywords):
    values, inside = [], False
    for a in args:
        if a in keywords:
            inside = a == keyword
        elif inside:
            values.append(a)
    return values


def read_order(root, faults):
    path = os.path.join(root, 'CMakeLists.txt')
    try:
        text = open(path).read()
    except OSError:
        faults.append('%s: cannot be read' % path)
        return []
    for args in cmake_call_arguments(text, 'set'):
        if args and args[0] == 'TARNU_SUBSYSTEMS':
            return args[1:]
    faults.append('%s: no set(TARNU_SUBSYSTEMS ...)' % path)
    return []


def read_allow_list(root, faults):
    path = os.path.join(root, 'cmake', 'LayeringAllow.txt')
    allowed = {}
    if not os.path.exists(path):
        return allowed, path
    for number, line in enumerate(open(path), 1):
        line = line.split('#', 1)[0].strip()
        if not line:
            continue
        m = re.match(r'^(\S+)\s*->\s*(\S+)\s*:\s*(\S.*)$', line)
        if not m:
            faults.append('%s:%d: not of the form "<subsystem> -> <header>: <reason>"'
                          % (path, number))
            continue
        allowed[(m.group(1), m.group(2))] = number
    return allowed, path


def includes_of(directory, skip_tests):
    """(file, line number, included path) of every quoted include under `directory`."""
    found = []
    for dirpath, dirnames, filenames in os.walk(directory):
        dirnames.sort()
        if skip_tests and os.path.relpath(dirpath, directory) == '.' and 'tests' in dirnames:
            dirnames.remove('tests')
        for name in sorted(filenames):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(dirpath, name)
            text = open(path, errors='replace').read()
            for m in INCLUDE.finditer(text):
                found.append((path, text.count('\n', 0, m.start()) + 1, m.group(1)))
    return found


def check(root):
    faults = []
    order = read_order(root, faults)
    allowed, allow_path = read_allow_list(root, faults)
    src = os.path.join(root, 'src')
    if not os.path.isdir(src):
        return faults + ['%s: no such directory' % src], {}
    subsystems = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    rank = {name: i for i, name in enumerate(order)}
    for sub in subsystems:
        if sub not in rank:
            faults.append('src/%s: subsystem missing from TARNU_SUBSYSTEMS in CMakeLists.txt'
                          % sub)

    def rel(path):
        return os.path.relpath(path, root)

    edges = {sub: {} for sub in subsystems}  # sub -> {target: first (file, line, header)}
    strict = {sub: {} for sub in subsystems}  # the same without the allowed exceptions
    used_allowed = set()
    upward = []
    for sub in subsystems:
        for path, line, header in includes_of(os.path.join(src, sub), skip_tests=True):
            target = header.split('/', 1)[0]
            if '/' not in header or target == sub or target not in subsystems:
                continue
            edges[sub].setdefault(target, (path, line, header))
            if (sub, header) in allowed:
                used_allowed.add((sub, header))
                continue
            strict[sub].setdefault(target, (path, line, header))
            if sub in rank and target in rank and rank[target] > rank[sub]:
                upward.append((sub, target, path, line, header))
    for sub, target, path, line, header in upward:
        faults.append('%s:%d: "%s" is an upward include: %s comes after %s in TARNU_SUBSYSTEMS'
                      % (rel(path), line, header, target, sub))

    # A pair of subsystems may include each other only when one of the two directions goes
    # through allowed exceptions alone.
    for a in subsystems:
        for b in subsystems:
            if a < b and b in strict[a] and a in strict[b]:
                pa, la, _ = strict[a][b]
                pb, lb, _ = strict[b][a]
                faults.append('%s and %s include each other (%s:%d and %s:%d)'
                              % (a, b, rel(pa), la, rel(pb), lb))
    for (sub, header), number in sorted(allowed.items()):
        if (sub, header) not in used_allowed:
            faults.append('%s:%d: the exception "%s -> %s" is not used any more'
                          % (rel(allow_path), number, sub, header))

    depends, test_libraries = {}, {}
    for sub in subsystems:
        path = os.path.join(src, sub, 'CMakeLists.txt')
        if not os.path.exists(path):
            faults.append('src/%s: no CMakeLists.txt' % sub)
            continue
        text = open(path).read()
        calls = [a for a in cmake_call_arguments(text, 'tarnu_subsystem') if a and a[0] == sub]
        if not calls:
            faults.append('src/%s/CMakeLists.txt: no tarnu_subsystem(%s ...)' % (sub, sub))
            continue
        depends[sub] = set(keyword_values(calls[0], 'DEPENDS',
                                          ('DEPENDS', 'LIBRARIES', 'SOURCES')))
        included = set(edges[sub])
        for missing in sorted(included - depends[sub]):
            p, l, h = edges[sub][missing]
            faults.append('src/%s/CMakeLists.txt: DEPENDS lacks %s, which %s:%d includes'
                          % (sub, missing, rel(p), l))
        for extra in sorted(depends[sub] - included):
            if extra in subsystems:
                faults.append('src/%s/CMakeLists.txt: DEPENDS names %s, which no source of %s '
                              'includes' % (sub, extra, sub))
        for args in cmake_call_arguments(text, 'tarnu_subsystem_tests'):
            if args and args[0] == sub:
                test_libraries[sub] = keyword_values(args, 'LIBRARIES', ('LIBRARIES',))

    def closure(names):
        seen, stack = set(), list(names)
        while stack:
            n = stack.pop()
            if n not in seen:
                seen.add(n)
                stack.extend(depends.get(n, ()))
        return seen

    for sub in subsystems:
        tests = os.path.join(src, sub, 'tests')
        if not os.path.isdir(tests):
            continue
        linked = closure([sub] + test_libraries.get(sub, []))
        for path, line, header in includes_of(tests, skip_tests=False):
            target = header.split('/', 1)[0]
            if '/' in header and target in subsystems and target not in linked:
                faults.append('%s:%d: "%s" is not linked into %s-test (add %s to the LIBRARIES '
                              'of tarnu_subsystem_tests)' % (rel(path), line, header, sub, target))
    return faults, edges


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else
                           os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    faults, edges = check(root)
    for sub in sorted(edges):
        print('%-10s -> %s' % (sub, ' '.join(sorted(edges[sub])) or '(nothing)'))
    if faults:
        print()
        for f in faults:
            print('Layering fault: ' + f)
        return 1
    print('The include graph of src/ is layered.')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
