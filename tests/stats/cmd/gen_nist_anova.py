#!/usr/bin/env python3
"""Writes nist_anova.inc: the NIST StRD one-way ANOVA sets with their
certified values, from the CSV copies in ../shared/data/nist (or the folder
given as the first argument).  Each group's values are kept digit for digit
and in file order, as runs of a repeated pattern, so that the larger sets stay
small; the script checks that the runs expand to the file exactly."""
import csv, json, os, sys

src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '../../../../shared/data/nist')
cert = json.load(open(os.path.join(src, 'certified.json')))['anova']
sets = ['SiRstv', 'SmLs01', 'SmLs02', 'SmLs03', 'AtmWtAg', 'SmLs04', 'SmLs05', 'SmLs06', 'SmLs07', 'SmLs08', 'SmLs09']

def runs(seq):
    """(pattern, repeat) pairs covering seq in order: a pattern of 1 or 2 values."""
    out, i = [], 0
    while i < len(seq):
        best = ([seq[i]], 1)
        for p in (1, 2):
            pat = seq[i:i + p]
            if len(pat) < p:
                continue
            r = 1
            while seq[i + r * p:i + (r + 1) * p] == pat:
                r += 1
            if r * p > len(best[0]) * best[1]:
                best = (pat, r)
        out.append(best)
        i += len(best[0]) * best[1]
    return out

lines = ['// Written by gen_nist_anova.py from the NIST StRD one-way ANOVA sets; do not edit.',
         '// name, certified between SS, within SS, F; then runs: group, values, repeat.',
         'const nist_set nist_sets[] = {']
for name in sets:
    rows = list(csv.DictReader(open(os.path.join(src, 'anova', name + '.csv'))))
    groups = []
    for r in rows:
        if not groups or groups[-1][0] != r['group']:
            groups.append((r['group'], []))
        groups[-1][1].append(r['y'])
    body, expanded = [], []
    for g, vals in groups:
        for pat, rep in runs(vals):
            body.append('{%s, "%s", %d}' % (g, ' '.join(pat), rep))
            expanded += [(g, v) for v in pat * rep]
    assert expanded == [(r['group'], r['y']) for r in rows], name
    c = cert[name]
    lines.append('    {"%s", %s, %s, %s, {%s}},' % (name, c['ss_between'], c['ss_within'], c['F'], ', '.join(body)))
lines.append('};')
open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'nist_anova.inc'), 'w').write('\n'.join(lines) + '\n')
