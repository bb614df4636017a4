#!/usr/bin/env python3
"""Answer quality of tarnwick-solve on the public instances.

Runs the solver on every instance of an instance directory (one thread per
run, several runs at once), checks every answer with a cost computation of
its own (this script reads OPB, WBO and WCNF itself), and prints per
instance the cost, the best cost of the complete solvers listed in the
directory's README, the anytime score and the mean score.

The anytime score is the MaxSAT evaluations' (1 + best) / (1 + cost), 0 when
nothing feasible (or nothing that checks) was found, computed on the native
penalty: cost minus the file's offset (the least value its objective can
take term by term), so that it is never negative. "best" is the lower of the
known optimum and the complete solvers' best, and a score never exceeds 1.

With --traces DIR every run also writes its improvements (tarnwick-solve
--trace) to DIR/FOLDER__SUB__FILE.csv (FOLDER: the instance folder's name,
SUB/FILE: the instance within it), so that runs on several folders can
share DIR, and beside each trace DIR/FOLDER__SUB__FILE.end, the end of its
run on both clocks (so that a picture of a run that ended early, with a
proof, ends there); bench/plot.py draws them.

Usage:
  bench/quality.py [--solver build/tarnwick-solve] [--limit 30] [--parallel N]
                   [--instances DIR] [--seed 1] [--only SUBSTRING] [--traces DIR]
                   [-- extra options for the solver]
"""

import argparse
import concurrent.futures
import csv
import json
import lzma
import os
import re
import subprocess
import sys
import time


def read_text(path):
    if path.endswith(".xz"):
        with lzma.open(path, "rt") as f:
            return f.read()
    with open(path) as f:
        return f.read()


# ---- Independent cost check ------------------------------------------------

def lit_value(token, assignment):
    neg = token.startswith("~")
    v = int(token[2:] if neg else token[1:])
    x = assignment[v - 1]
    return 1 - x if neg else x


def parse_terms(tokens):
    """[(coefficient, [literal tokens])] from OPB term tokens."""
    terms = []
    i = 0
    while i < len(tokens):
        coef = int(tokens[i])
        i += 1
        lits = []
        while i < len(tokens) and re.match(r"^~?x\d+$", tokens[i]):
            lits.append(tokens[i])
            i += 1
        terms.append((coef, lits))
    return terms


def term_sum(terms, assignment):
    total = 0
    for coef, lits in terms:
        if all(lit_value(l, assignment) for l in lits):
            total += coef
    return total


def check_opb(text, assignment, wbo):
    """(feasible, cost, offset, why)."""
    statements = []
    for line in text.splitlines():
        if line.startswith("*"):
            continue
        statements.append(line)
    body = " ".join(statements)
    cost = 0
    offset = 0
    top = None
    for stmt in body.split(";"):
        stmt = stmt.strip()
        if not stmt:
            continue
        if stmt.startswith("min:") or stmt.startswith("max:"):
            sign = 1 if stmt.startswith("min:") else -1
            terms = parse_terms(stmt[4:].split())
            cost += sign * term_sum(terms, assignment)
            offset += sum(min(0, sign * c) for c, _ in terms)
            continue
        if stmt.startswith("soft:"):
            rest = stmt[5:].strip()
            top = int(rest) if rest else None
            continue
        weight = None
        m = re.match(r"^\[\s*(\d+)\s*\](.*)$", stmt)
        if m:
            weight = int(m.group(1))
            stmt = m.group(2)
        m = re.match(r"^(.*?)(>=|<=|=)\s*([+-]?\d+)$", stmt)
        if not m:
            return False, 0, 0, "cannot parse: " + stmt[:60]
        lhs = term_sum(parse_terms(m.group(1).split()), assignment)
        rhs = int(m.group(3))
        op = m.group(2)
        holds = lhs >= rhs if op == ">=" else lhs <= rhs if op == "<=" else lhs == rhs
        if holds:
            continue
        if weight is None:
            return False, 0, 0, "hard constraint violated: " + stmt[:60]
        cost += weight
    if wbo and top is not None and cost >= top:
        return False, cost, offset, "cost reaches the top"
    return True, cost, offset, ""


def check_wcnf(text, assignment):
    cost = 0
    top = None
    for line in text.splitlines():
        t = line.split()
        if not t or line.startswith("c"):
            continue
        if t[0] == "p":
            if len(t) >= 5:
                top = int(t[4])
            continue
        hard = t[0] == "h"
        w = 0 if hard else int(t[0])
        if top is not None and w >= top:
            hard = True
        lits = [int(x) for x in t[1:]]
        if lits and lits[-1] == 0:
            lits = lits[:-1]
        sat = any((assignment[abs(l) - 1] == 1) == (l > 0) for l in lits)
        if sat:
            continue
        if hard:
            return False, 0, 0, "hard clause violated: " + line[:60]
        cost += w
    return True, cost, 0, ""


def objective_offset(path):
    """The file's offset: the least value its objective can take term by
    term (0 for WCNF), which the score subtracts from every cost."""
    text = read_text(path)
    name = path[:-3] if path.endswith(".xz") else path
    if name.endswith(".wcnf"):
        return 0
    body = " ".join(line for line in text.splitlines() if not line.startswith("*"))
    for stmt in body.split(";"):
        stmt = stmt.strip()
        if stmt.startswith("min:") or stmt.startswith("max:"):
            sign = 1 if stmt.startswith("min:") else -1
            return sum(min(0, sign * c) for c, _ in parse_terms(stmt[4:].split()))
    return 0


def score(cost, best, offset):
    """The anytime score of a cost against the reference `best`."""
    return min(1.0, (1.0 + best - offset) / (1.0 + cost - offset))


def trace_name(directory, rel):
    """The trace file of the instance at `rel` in the instance folder
    `directory`: the folder's name and the path, so that the runs of several
    folders can share one traces folder."""
    return "__".join([os.path.basename(os.path.normpath(directory))] + rel.split("/")) + ".csv"


def read_trace(path, clock):
    """[(seconds, cost, engine)] of the improvements of a --trace file, in
    its order (the rows of a higher lower bound, which repeat the cost as it
    stands, left out); `clock` "cpu" for the processor seconds, "wall" for
    the wall seconds."""
    column = "cpu_seconds" if clock == "cpu" else "wall_seconds"
    rows = []
    with open(path, newline="") as f:
        for r in csv.DictReader(f):
            if r["cost"] and (not rows or int(r["cost"]) < rows[-1][1]):
                rows.append((float(r[column]), int(r["cost"]), r["engine"]))
    return rows


def read_bounds(path, clock):
    """[(seconds, lower bound)] of a --trace file at each higher bound (none
    in a trace without the column)."""
    column = "cpu_seconds" if clock == "cpu" else "wall_seconds"
    bounds = []
    with open(path, newline="") as f:
        for r in csv.DictReader(f):
            b = r.get("lower_bound")
            if b and (not bounds or int(b) > bounds[-1][1]):
                bounds.append((float(r[column]), int(b)))
    return bounds


def end_name(trace):
    """The file beside a trace that says when its run ended."""
    return (trace[:-4] if trace.endswith(".csv") else trace) + ".end"


def write_run_end(trace, wall_seconds, r, limit):
    """The end of a run, on both clocks, beside its trace: the wall seconds
    from the solver's start to its exit, and the processor seconds: the
    limit when the run used it up, otherwise no more than the wall seconds
    (each job's processor clock runs no faster than the wall clock)."""
    stopped_by = r.get("stopped_by")
    cpu = limit if stopped_by == "time limit" else min(wall_seconds, limit)
    with open(end_name(trace), "w") as f:
        json.dump({"cpu_seconds": round(cpu, 3), "wall_seconds": round(wall_seconds, 3),
                   "stopped_by": stopped_by}, f)
        f.write("\n")


def read_run_end(trace, clock):
    """The seconds at which the run of a trace ended on `clock` ("cpu" or
    "wall"), from its .end file; None without one."""
    try:
        with open(end_name(trace)) as f:
            end = json.load(f)
    except FileNotFoundError:
        return None
    return float(end["cpu_seconds" if clock == "cpu" else "wall_seconds"])


def check(path, assignment):
    text = read_text(path)
    name = path[:-3] if path.endswith(".xz") else path
    if name.endswith(".wcnf"):
        return check_wcnf(text, assignment)
    return check_opb(text, assignment, name.endswith(".wbo"))


# ---- Reference costs ---------------------------------------------------------

def reference_costs(directory):
    """{relative path: (best known cost, text of the complete solvers' best)}."""
    refs = {}
    readme = os.path.join(directory, "README.md")
    if not os.path.exists(readme):
        return refs
    for line in open(readme):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 7 or not cells[0].endswith((".opb", ".wbo", ".wcnf", ".xz")):
            continue
        best_text = cells[6]
        m = re.match(r"^(-?\d+)", best_text)
        if not m:
            continue
        best = int(m.group(1))
        if cells[5]:
            best = min(best, int(cells[5]))
        refs[cells[0]] = (best, m.group(1))
    return refs


# ---- Runs --------------------------------------------------------------------

def instance_paths(directory, only=""):
    """The instances of an instance folder, SUB/FILE relative to it, sorted,
    those whose path contains `only`."""
    paths = []
    for sub in sorted(os.listdir(directory)):
        d = os.path.join(directory, sub)
        if os.path.isdir(d):
            for f in sorted(os.listdir(d)):
                rel = sub + "/" + f
                if only in rel:
                    paths.append(rel)
    return paths


def solver_json(cmd, timeout):
    """The JSON object a solver command prints last, or {"error": why}."""
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return {"error": "timeout"}
    try:
        return json.loads(p.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        return {"error": "no JSON output (status %d): %s" % (p.returncode, p.stderr[-200:])}


def run_one(args, extra, path, rel):
    cmd = [args.solver, "--time", str(args.limit), "--seed", str(args.seed), "--output", "json",
           "--no-solution"]
    trace = os.path.join(args.traces, trace_name(args.instances, rel)) if args.traces else ""
    if trace:
        cmd += ["--trace", trace]
    cmd += extra + [path]
    start = time.monotonic()
    r = solver_json(cmd, args.limit * 3 + 60)
    if trace:
        write_run_end(trace, time.monotonic() - start, r, args.limit)
    return r


def checked_cost(path, r):
    """(cost, offset, note, failed) of a run's JSON object `r` on the
    instance at `path`: the cost when the independent check confirms the
    answer (else None), the file's offset (see objective_offset), why there
    is no cost, and whether the check contradicted the solver."""
    if "error" in r:
        return None, 0, r["error"], False
    if r.get("assignment") is None or r.get("cost") is None:
        return None, 0, "no feasible answer", False
    try:
        ok, cost, offset, why = check(path, r["assignment"])
    except (ValueError, IndexError) as e:
        ok, cost, offset, why = False, 0, 0, "cannot check: %s" % e
    if not ok or cost != r["cost"]:
        return None, offset, "CHECK FAILED: %s (checked cost %d)" % (why, cost), True
    return cost, offset, "", False


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--solver", default=os.path.join(here, "..", "build", "tarnwick-solve"))
    ap.add_argument("--limit", type=int, default=30)
    ap.add_argument("--parallel", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    ap.add_argument("--instances", default=os.path.join(here, "..", "..", "shared", "instances"))
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--only", default="")
    ap.add_argument("--traces", default="", help="folder for each run's --trace file")
    ap.add_argument("--json-dir", default="",
                    help="keep each run's JSON (without the assignment) in this folder")
    ap.add_argument("extra", nargs="*", help="options passed to the solver (after --)")
    args = ap.parse_args()

    refs = reference_costs(args.instances)
    paths = instance_paths(args.instances, args.only)

    if args.traces:
        os.makedirs(args.traces, exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(args.parallel) as pool:
        futures = {rel: pool.submit(run_one, args, args.extra, os.path.join(args.instances, rel),
                                    rel)
                   for rel in paths}
        results = {rel: f.result() for rel, f in futures.items()}
    if args.json_dir:
        os.makedirs(args.json_dir, exist_ok=True)
        for rel, r in results.items():
            kept = {k: v for k, v in r.items() if k != "assignment"}
            with open(os.path.join(args.json_dir, rel.replace("/", "_") + ".json"), "w") as f:
                json.dump(kept, f)

    print("solver: %s %s, limit %d s, seed %d" % (args.solver, " ".join(args.extra), args.limit,
                                                  args.seed))
    # The columns after "note" came with the engines in turns; tables read
    # the first nine by position.
    print("| instance | cost | complete solvers, 30 s | score | z3 s | cbc s | first feasible s "
          "| stopped by | note | cdcl s | search s | best found by | pb s |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    scores = []
    engine_seconds = [0.0, 0.0, 0.0, 0.0, 0.0]
    infeasible = 0
    wrong = 0
    for rel in paths:
        r = results[rel]
        best, best_text = refs.get(rel, (None, ""))
        cost, offset, note, failed = checked_cost(os.path.join(args.instances, rel), r)
        wrong += failed
        value = 0.0
        cost_text = "-" if r.get("assignment") is None or r.get("cost") is None else str(r["cost"])
        if cost is not None and best is not None:
            value = score(cost, best, offset)
        if value == 0.0:
            infeasible += 1
        if best is not None:
            scores.append(value)
        z3_s, cbc_s = r.get("warm_start_seconds", 0.0), r.get("milp_seconds", 0.0)
        cdcl_s, search_s = r.get("cdcl_seconds", 0.0), r.get("search_seconds", 0.0)
        engine_seconds[0] += z3_s
        engine_seconds[1] += cbc_s
        engine_seconds[2] += cdcl_s
        engine_seconds[3] += search_s
        pb_s = r.get("pb_seconds", 0.0) or 0.0
        engine_seconds[4] += pb_s
        first = r.get("first_feasible_seconds")
        first_text = "-" if first is None else "%.2f" % first
        improvements = r.get("improvements") or []
        found_by = improvements[-1]["engine"] if improvements else "-"
        print("| %s | %s | %s | %.3f | %.2f | %.2f | %s | %s | %s | %.2f | %.2f | %s | %.2f |"
              % (rel, cost_text, best_text, value, z3_s, cbc_s, first_text,
                 r.get("stopped_by", ""), note, cdcl_s, search_s, found_by, pb_s))
    mean = sum(scores) / len(scores) if scores else 0.0
    print("\nmean score %.3f over %d instances; %d without a checked answer; %d failed checks"
          % (mean, len(scores), infeasible, wrong))
    total = args.limit * len(paths)
    if total > 0:
        print("processor share of the limit: z3 %.1f%%, cbc %.1f%%, cdcl %.1f%%, search %.1f%%, "
              "pb %.1f%%"
              % tuple(100.0 * s / total for s in engine_seconds))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
