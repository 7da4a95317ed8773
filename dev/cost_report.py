#!/usr/bin/env python3
"""The report of dev/cost: CPU minutes of a tree's build and tests, the costliest targets and
sources of the build (ninja log), the longest tests (ctest's JUnit report)."""
import collections
import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

TOP = 15


def cpu_minutes(path):
    # The last line: /usr/bin/time puts "Command exited with non-zero status N" before it when the
    # build or a test failed.
    user, system, wall = (float(x) for x in path.read_text().splitlines()[-1].split()[:3])
    return (user + system) / 60, wall / 60


def build_edges(log):
    # The last line of each output is its latest build; times are wall milliseconds.
    edges = {}
    for line in log.read_text().splitlines():
        if line.startswith('#'):
            continue
        start, end, _, out, _ = line.split('\t')
        edges[out] = (int(end) - int(start)) / 1000
    return edges


def step_cpu(log):
    # dev/step_time's lines: user and system CPU seconds, wall seconds, output.
    steps = {}
    for line in log.read_text().splitlines():
        fields = line.split(' ', 3)
        if len(fields) == 4:
            try:
                steps[fields[3]] = float(fields[0]) + float(fields[1])
            except ValueError:
                continue
    return steps


def target_of(output):
    m = re.search(r'CMakeFiles/([^/]+)\.dir/', output)
    return m.group(1) if m else 'links and other steps'


def main():
    tree = Path(sys.argv[1])
    cpu, wall = cpu_minutes(tree / 'build.time')
    print(f'build: {cpu:.1f} CPU min, {wall:.1f} min wall')
    if (tree / 'steps.log').exists():
        # Each compile's and link's own CPU time; the rest of the build (archives, listings of the
        # test programs, CMake's own steps) is what the total has beyond their sum.
        edges = step_cpu(tree / 'steps.log')
        scale = 1 / 60
        total = sum(edges.values()) or 1
        print(f'  compiles and links: {total / 60:.1f} CPU min in {len(edges)} steps')
    else:
        edges = build_edges(tree / '.ninja_log')
        total = sum(edges.values()) or 1
        # Each edge's CPU share, assuming the load was even over the build.
        scale = cpu / total
    by_target = collections.Counter()
    for out, secs in edges.items():
        by_target[target_of(out)] += secs
    print(f'  targets (CPU min, share; {len(edges)} steps):')
    for name, secs in by_target.most_common(TOP):
        print(f'    {secs * scale:6.1f}  {100 * secs / total:4.1f}%  {name}')
    print('  steps:')
    for out, secs in sorted(edges.items(), key=lambda e: -e[1])[:TOP]:
        print(f'    {secs * scale:6.1f}  {out}')
    if (tree / 'test.time').exists():
        cpu, wall = cpu_minutes(tree / 'test.time')
        print(f'tests: {cpu:.1f} CPU min, {wall:.1f} min wall')
    if (tree / 'junit.xml').exists():
        cases = [(float(c.get('time', 0)), c.get('name'), c.get('status', ''))
                 for c in ET.parse(tree / 'junit.xml').getroot().iter('testcase')]
        by_area = collections.Counter()
        for secs, name, _ in cases:
            by_area['.'.join(name.split('.')[:2])] += secs
        print(f'  {len(cases)} tests, {sum(c[0] for c in cases) / 60:.1f} min of test time; areas:')
        for name, secs in by_area.most_common(TOP):
            print(f'    {secs / 60:6.1f}  {name}')
        print('  longest (s):')
        for secs, name, status in sorted(cases, reverse=True)[:TOP]:
            print(f'    {secs:6.1f}  {name} ({status})')


if __name__ == '__main__':
    main()
