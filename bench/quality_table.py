#!/usr/bin/env python3
"""Tables for bench/QUALITY.md from saved outputs of bench/quality.py.

Reads outputs of quality.py (one per configuration and instance folder),
the folders' READMEs (family and the complete solvers' best at 30 s) and
prints, in Markdown, per instance and per family the anytime score of each
configuration next to the complete solvers' best, and per configuration the
mean score, the instances without a checked answer and the processor share
of the engines.

Usage:
  bench/quality_table.py --instances DIR [--instances DIR ...] NAME=FILE[,FILE...] ...
"""

import argparse
import collections
import os
import re


def families(directory):
    """{relative path: (family, complete solvers' best text)} from the README."""
    out = {}
    for line in open(os.path.join(directory, "README.md")):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) >= 7 and cells[0].endswith((".opb", ".wbo", ".wcnf", ".xz")):
            out[cells[0]] = (cells[1], cells[6])
    return out


def read_output(path):
    """{instance: (cost text, score, z3 s, cbc s)} and the limit."""
    rows, limit = {}, None
    for line in open(path):
        m = re.match(r"^solver: .* limit (\d+) s", line)
        if m:
            limit = int(m.group(1))
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) >= 5 and cells[0].endswith((".opb", ".wbo", ".wcnf", ".xz")):
            # Outputs from before the engines' columns have none.
            engines = cells[4:6] if len(cells) >= 8 else ["0", "0"]
            first = cells[6] if len(cells) >= 9 else "-"
            rows[cells[0]] = (cells[1], float(cells[3]), float(engines[0]), float(engines[1]),
                              first)
    return rows, limit


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--instances", action="append", required=True)
    ap.add_argument("configs", nargs="+", help="NAME=FILE[,FILE...]")
    args = ap.parse_args()
    fam = {}
    for d in args.instances:
        for rel, v in families(d).items():
            fam[os.path.basename(d.rstrip("/")) + "/" + rel] = v
    configs = []
    for config in args.configs:
        name, files = config.split("=", 1)
        rows, limit = {}, None
        for f in files.split(","):
            r, limit = read_output(f)
            folder = "instances-dev" if "instances-dev" in f else "instances"
            rows.update({folder + "/" + k: v for k, v in r.items()})
        configs.append((name, rows, limit))
    names = sorted(fam)
    # As in quality.py, an instance without a reference cost has no score.
    scored = [n for n in names if re.match(r"^-?\d", fam[n][1])]
    head = "| instance | family | complete, 30 s | " + " | ".join(c[0] for c in configs) + " |"
    print(head)
    print("|" + "---|" * (3 + len(configs)))
    for n in names:
        cells = []
        for _, rows, _ in configs:
            r = rows.get(n)
            cells.append("-" if r is None else "%s (%.3f)" % (r[0], r[1]))
        print("| %s | %s | %s | %s |" % (n, fam[n][0], fam[n][1], " | ".join(cells)))
    print()
    print("| family | instances | " + " | ".join(c[0] for c in configs) + " |")
    print("|" + "---|" * (2 + len(configs)))
    by_family = collections.defaultdict(list)
    for n in names:
        by_family[fam[n][0]].append(n)
    for f in sorted(by_family):
        cells = []
        for _, rows, _ in configs:
            s = [rows[n][1] for n in by_family[f] if n in rows and n in scored]
            cells.append("%.3f" % (sum(s) / len(s)) if s else "-")
        print("| %s | %d | %s |" % (f, len(by_family[f]), " | ".join(cells)))
    print()
    print("| configuration | mean score | scored instances without a checked answer | z3 share "
          "| cbc share |")
    print("|---|---|---|---|---|")
    for name, rows, limit in configs:
        s = [rows[n][1] for n in scored if n in rows]
        ran = [n for n in names if n in rows]
        z3 = sum(rows[n][2] for n in ran)
        cbc = sum(rows[n][3] for n in ran)
        total = (limit or 1) * max(1, len(ran))
        print("| %s | %.3f | %d | %.1f%% | %.1f%% |" % (
            name, sum(s) / max(1, len(s)), sum(1 for v in s if v == 0.0),
            100.0 * z3 / total, 100.0 * cbc / total))


if __name__ == "__main__":
    main()
