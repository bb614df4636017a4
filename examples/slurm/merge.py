#!/usr/bin/env python3
"""Merges JSON lines of tarnwick-solve (or tarnwick-mpi) into one CSV table.

    merge.py RESULTS.jsonl... [--optima FILE] [--list FILE] > table.csv

With --optima (lines "NAME COST": NAME is matched against the instance's
path, then its file name), each row gets the known optimum and the score
(optimum + 1) / (cost + 1) for minimisation with non-negative costs, as the
evaluations count it (1 at the optimum, 0 without a verified cost); costs
below 0 are shifted by the optimum's magnitude first. Only verified costs
count: an unverified record is a row without a cost.

An instance without a result makes the exit status 1, the table written all
the same, with one line on standard error naming every such instance: one
that a stopped batch did not reach (status "stopped"), one that could not
be read (status "ERROR", with the reason), and with --list (the
campaign's list of instances, read as tarnwick-solve --list reads it) one
that has no line at all, as when a task was killed or never ran.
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


def read_list(path):
    """The instances of a list as tarnwick-solve reads it: one per line, ends
    stripped, blank lines and lines starting with # skipped."""
    with open(path) as f:
        stripped = (line.strip(" \t\r\n") for line in f)
        return [line for line in stripped if line and not line.startswith("#")]


def rows(paths, optima, missing):
    """The table's rows; instances a stopped batch did not reach and those
    that could not be read go into `missing` as well."""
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
                if run.get("status") == "stopped":
                    missing.append((name, "stopped before it was solved"))
                elif run.get("status") == "ERROR":
                    missing.append((name, "ERROR: " + str(run.get("error"))))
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
    parser.add_argument("--list", help="the campaign's list of instances")
    args = parser.parse_args()
    optima = read_optima(args.optima) if args.optima else {}
    listed = read_list(args.list) if args.list else []
    out = csv.DictWriter(sys.stdout, COLUMNS, lineterminator="\n")
    out.writeheader()
    missing, seen = [], set()
    for row in rows(args.results, optima, missing):
        seen.add(row["instance"])
        out.writerow({k: "" if v is None else v for k, v in row.items()})
    missing += [(name, "no line") for name in listed if name not in seen]
    if missing:
        sys.stdout.flush()
        names = "; ".join(f"{name} ({why})" for name, why in missing)
        sys.exit(f"merge.py: {len(missing)} instance{'s' if len(missing) > 1 else ''} "
                 f"without a result: {names}")


if __name__ == "__main__":
    main()
