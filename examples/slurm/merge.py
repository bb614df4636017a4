#!/usr/bin/env python3
"""Merges JSON lines of tarnwick-solve (or tarnwick-mpi) into one CSV table.

    merge.py RESULTS.jsonl... [--optima FILE] > table.csv

With --optima (lines "NAME COST": NAME is matched against the instance's
path, then its file name), each row gets the known optimum and the score
(optimum + 1) / (cost + 1) for minimisation with non-negative costs, as the
evaluations count it (1 at the optimum, 0 without a verified cost); costs
below 0 are shifted by the optimum's magnitude first. Only verified costs
count: an unverified record is a row without a cost.
"""
import argparse
import csv
import json
import os
import sys

COLUMNS = ["instance", "status", "verified", "cost", "optimum", "score", "time_of_best",
           "flips", "seed", "seed_of_best", "jobs", "stopped_by", "error"]


def read_optima(path):
    optima = {}
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split()
            if len(parts) != 2:
                sys.exit(f"{path}:{number}: expected NAME COST")
            try:
                optima[parts[0]] = int(parts[1])
            except ValueError:
                sys.exit(f"{path}:{number}: '{parts[1]}' is not a whole number")
    return optima


def score(cost, optimum):
    if cost is None or optimum is None:
        return 0.0 if optimum is not None else None
    shift = max(0, -min(cost, optimum))
    return (optimum + shift + 1) / (cost + shift + 1)


def rows(paths, optima):
    for path in paths:
        with open(path) as f:
            for number, line in enumerate(f, 1):
                if not line.strip():
                    continue
                try:
                    run = json.loads(line)
                except json.JSONDecodeError as e:
                    sys.exit(f"{path}:{number}: not a JSON line: {e}")
                name = run.get("instance", "")
                optimum = optima.get(name, optima.get(os.path.basename(name)))
                cost = run.get("cost") if run.get("verified") else None
                row = {k: run.get(k) for k in COLUMNS}
                row["cost"] = cost
                row["optimum"] = optimum
                s = score(cost, optimum)
                row["score"] = None if s is None else round(s, 6)
                yield row


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results", nargs="+", help="files of JSON lines")
    parser.add_argument("--optima", help="file of NAME COST lines")
    args = parser.parse_args()
    optima = read_optima(args.optima) if args.optima else {}
    out = csv.DictWriter(sys.stdout, COLUMNS, lineterminator="\n")
    out.writeheader()
    for row in rows(args.results, optima):
        out.writerow({k: "" if v is None else v for k, v in row.items()})


if __name__ == "__main__":
    main()
