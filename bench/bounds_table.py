#!/usr/bin/python3
"""Proofs, lower bounds and gaps per family, beside the complete solvers'.

Reads the JSON objects that bench/quality.py --json-dir keeps (one folder
per instance folder) and the folders' READMEs (family, known optimum, best
complete solver in 30 s), and prints a table per family: the files, how
many the run proved optimal and how many the complete solvers did, how many
have a lower bound and the mean gap over those with a cost, then the
totals. A proof of a cost other than a known optimum (or a complete
solver's proved one), or a lower bound above it, is counted as wrong and
named: neither may ever happen.

Usage:
  bench/bounds_table.py --instances DIR --json DIR [--instances DIR --json DIR]...
"""

import argparse
import glob
import json
import os
import re
import sys


def readme_rows(folder):
    """{json file name: (family, known optimum or None, proved by a complete solver)}"""
    rows = {}
    with open(os.path.join(folder, "README.md")) as f:
        for line in f:
            cells = [c.strip() for c in line.split("|")]
            if len(cells) < 8 or "/" not in cells[1]:
                continue
            best = re.match(r"(-?\d+) \((.*)\)", cells[7])
            proved = best is not None and "OPT" in best.group(2)
            known = int(cells[6]) if cells[6] else (int(best.group(1)) if proved else None)
            rows[cells[1].replace("/", "_") + ".json"] = (cells[2], known, proved)
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--instances", action="append", required=True)
    ap.add_argument("--json", action="append", required=True)
    args = ap.parse_args()
    if len(args.instances) != len(args.json):
        sys.exit("bounds_table.py: one --json folder per --instances folder")
    families = {}
    wrong = []
    for folder, results in zip(args.instances, args.json):
        readme = readme_rows(folder)
        for path in sorted(glob.glob(os.path.join(results, "*.json"))):
            name = os.path.basename(path)
            family, known, solvers_proved = readme.get(name, ("?", None, False))
            with open(path) as f:
                r = json.load(f)
            proved = r.get("status") == "OPTIMUM FOUND"
            bound, gap = r.get("lower_bound"), r.get("gap")
            if proved and known is not None and r.get("cost") != known:
                wrong.append("%s: proved %s, the optimum is %d" % (name, r.get("cost"), known))
            if bound is not None and known is not None and bound > known:
                wrong.append("%s: lower bound %d above the optimum %d" % (name, bound, known))
            f = families.setdefault(family, {"files": 0, "proved": 0, "solvers": 0,
                                             "bounded": 0, "gaps": []})
            f["files"] += 1
            f["proved"] += proved
            f["solvers"] += solvers_proved
            f["bounded"] += bound is not None
            if gap is not None:
                f["gaps"].append(gap)
    print("| family | files | proved | complete solvers proved | with a lower bound "
          "| mean gap |")
    print("|---|---|---|---|---|---|")
    total = {"files": 0, "proved": 0, "solvers": 0, "bounded": 0, "gaps": []}
    for name in sorted(families):
        f = families[name]
        for k in ("files", "proved", "solvers", "bounded"):
            total[k] += f[k]
        total["gaps"] += f["gaps"]
        gap = "%.3f" % (sum(f["gaps"]) / len(f["gaps"])) if f["gaps"] else "-"
        print("| %s | %d | %d | %d | %d | %s |" % (name, f["files"], f["proved"], f["solvers"],
                                                  f["bounded"], gap))
    gap = "%.3f" % (sum(total["gaps"]) / len(total["gaps"])) if total["gaps"] else "-"
    print("| all | %d | %d | %d | %d | %s |" % (total["files"], total["proved"], total["solvers"],
                                               total["bounded"], gap))
    print("\n%d wrong" % len(wrong))
    for w in wrong:
        print("WRONG " + w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
