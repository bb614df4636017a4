#!/usr/bin/env python3
"""Processor share of each engine per family, from runs kept by quality.py --json-dir.

For each configuration (NAME=JSONDIR) and family (from the folders' READMEs)
prints the share of the limit that z3, cbc, the clause-learning engine, the
pseudo-Boolean engine and the search took, summed over the family's instances. The search's share is
what the engines left of the limit (reading included) for runs that ran to
the limit, and its seconds for runs that a proof ended.

Usage:
  bench/engine_shares.py --limit 30 --instances DIR [--instances DIR ...] NAME=JSONDIR ...
"""

import argparse
import collections
import json
import os

from quality_table import families


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--instances", action="append", required=True)
    ap.add_argument("--limit", type=float, default=30)
    ap.add_argument("configs", nargs="+", help="NAME=JSONDIR")
    args = ap.parse_args()
    fam = {}
    for d in args.instances:
        for rel, v in families(d).items():
            fam[rel.replace("/", "_")] = v[0]
    engines = ["z3", "cbc", "cdcl", "pb", "search"]
    print("| family | instances | " + " | ".join(
        "%s: %s" % (name.split("=")[0], "/".join(engines)) for name in args.configs) + " |")
    print("|---|---|" + "---|" * len(args.configs))
    table = collections.OrderedDict()
    for config in args.configs:
        name, folder = config.split("=", 1)
        for f in sorted(os.listdir(folder)):
            r = json.load(open(os.path.join(folder, f)))
            family = fam.get(f[:-len(".json")], "?")
            z3, cbc, cdcl, pb = (r.get(k, 0.0) or 0.0 for k in
                                 ("warm_start_seconds", "milp_seconds", "cdcl_seconds",
                                  "pb_seconds"))
            if r.get("stopped_by") in ("time limit", "wall-time limit"):
                search = max(0.0, args.limit - z3 - cbc - cdcl - pb)
            else:
                search = r.get("search_seconds", 0.0) or 0.0
            row = table.setdefault(family, collections.OrderedDict())
            acc = row.setdefault(name, [0.0] * 6)
            for i, s in enumerate((z3, cbc, cdcl, pb, search)):
                acc[i] += s
            acc[5] += 1
    for family, row in sorted(table.items()):
        cells = []
        count = 0
        for config in args.configs:
            name = config.split("=")[0]
            acc = row.get(name)
            if not acc:
                cells.append("-")
                continue
            count = int(acc[5])
            total = sum(acc[:5]) or 1.0
            cells.append("/".join("%.0f" % (100.0 * s / total) for s in acc[:5]))
        print("| %s | %d | %s |" % (family, count, " | ".join(cells)))


if __name__ == "__main__":
    main()
