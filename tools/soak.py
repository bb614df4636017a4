#!/usr/bin/env python3
"""Soak test of the solver: many generated instances, internal checks on.

Builds `tarnwick` with its score check every N steps (its own build
directory), then until the time is up generates instances of many shapes
and sizes, degenerate ones included, runs each, and verifies every result
with a checker of its own: it parses the instance itself, recomputes the
penalty of the assignment in solution.res, confirms every hard constraint and
compares with the printed result line. Prints the runs, flips, checks and
failures; a failing instance is kept in the failure folder.

Python 3 standard library only. Example, half an hour on all cores:

    python3 tools/soak.py --minutes 30
"""

import argparse
import concurrent.futures
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INT_MAX = 2**31 - 1
LLONG_MAX = 2**63 - 1

# ---------------------------------------------------------------- generation


def log_uniform(rng, lo, hi):
    """An integer in lo..hi, small values as likely as large ones."""
    if lo >= hi:
        return lo
    value = int(math.exp(rng.uniform(math.log(lo + 1), math.log(hi + 2)))) - 1
    return max(lo, min(hi, value))


SHAPES = [
    "mixed",
    "cnf",
    "cardinality",
    "knapsack",
    "planted",
    "huge_weights",
    "negative_weights",
    "empty_constraints",
    "nonpositive_degree",
    "duplicates",
    "one_variable",
    "no_soft",
    "no_hard",
    "no_variables",
    "top_zero",
    "wcnf",
]


def generate_wcnf(rng):
    """2022 WCNF text: hard clauses begin with h, soft ones with their weight."""
    nv = log_uniform(rng, 1, 2000)
    nc = log_uniform(rng, 0, 3000)
    big = rng.random() < 0.2
    lines = ["c soak shape wcnf"]
    for _ in range(nc):
        length = rng.randint(0, 6) if rng.random() < 0.05 else rng.randint(1, 6)
        lits = [rng.choice((1, -1)) * rng.randint(1, nv) for _ in range(length)]
        if rng.random() < 0.35:
            head = "h"
            if length == 0:
                continue  # an empty hard clause makes the whole file unsatisfiable
        else:
            head = str(rng.randint(1, 2**40) if big else rng.randint(0, 1000))
        lines.append(head + " " + " ".join(str(l) for l in lits) + (" 0" if lits else "0"))
    return "\n".join(lines) + "\n", big


def generate(rng, shape):
    """Returns (text, may_refuse): native instance text, and whether the
    reader may refuse it as beyond the model's limits."""
    if shape == "wcnf":
        return generate_wcnf(rng)
    may_refuse = False
    if shape == "no_variables":
        nv = 0
    elif shape == "one_variable":
        nv = 1
    else:
        nv = log_uniform(rng, 1, 3000)
    nc = log_uniform(rng, 0, 4000) if shape != "no_variables" else rng.randint(0, 5)
    top = rng.choice([10**6, 10**9, 2**40, 7])
    if shape == "top_zero":
        top = 0
    if shape == "huge_weights":
        top = rng.choice([LLONG_MAX, 2**62, -(2**62)])
        may_refuse = True
    planted = [rng.randint(0, 1) for _ in range(nv + 1)]
    max_len = {"cnf": 6, "cardinality": 20, "knapsack": 12}.get(shape, rng.choice([3, 8, 30]))
    lines = []
    for _ in range(nc):
        if shape == "no_soft":
            hard = True
        elif shape == "no_hard":
            hard = False
        else:
            hard = rng.random() < 0.4
        length = 0 if nv == 0 else rng.randint(0 if shape != "cnf" else 1, min(max_len, max(nv, 1)))
        if shape == "empty_constraints" and rng.random() < 0.3:
            length = 0
        pairs = []
        for _ in range(length):
            if shape in ("cnf", "cardinality"):
                w = 1
            elif shape == "knapsack":
                w = rng.randint(1, 10**8)
            elif shape == "huge_weights" and rng.random() < 0.2:
                w = rng.randint(1, 2**27)
            else:
                w = rng.randint(1, rng.choice([1, 3, 10, 1000]))
            v = rng.randint(1, nv)
            if shape == "duplicates" and pairs and rng.random() < 0.5:
                v = abs(rng.choice(pairs)[1])
            lit = v if rng.random() < 0.5 else -v
            pairs.append((w, lit))
        # A line holds at most num_vars pairs.
        pairs = pairs[: max(nv, 0)]
        total = sum(w for w, _ in pairs)
        if shape == "cnf":
            degree = 1
        elif shape == "nonpositive_degree" and rng.random() < 0.5:
            degree = rng.randint(-5, 0)
        else:
            degree = rng.randint(-1, total + 1) if rng.random() < 0.9 else total + rng.randint(1, 3)
        if shape in ("planted",) and hard:
            # Keep the planted assignment feasible: the degree is at most
            # what it gives the constraint.
            got = sum(w for w, l in pairs if (l > 0) == (planted[abs(l)] == 1))
            degree = min(degree, got)
        if hard:
            weight = top
        else:
            if shape == "huge_weights":
                weight = rng.choice([rng.randint(1, 10**6), rng.randint(1, 2**50), rng.randint(1, 2**62)])
            elif shape == "negative_weights":
                weight = rng.randint(-1000, 1000)
            elif shape == "top_zero":
                weight = rng.randint(-5, 50)
            else:
                weight = rng.randint(1, rng.choice([1, 10, 1000, 10**6]))
            if weight == top:
                weight += 1
        body = " ".join(f"{w} {l}" for w, l in pairs)
        lines.append(f"{weight} {degree} {body} 0".replace("  ", " "))
    comment = f"c soak shape {shape}\n"
    text = comment + f"p pb {nv} {len(lines)} {top}\n" + "".join(line + "\n" for line in lines)
    return text, may_refuse


# ------------------------------------------------------------------ checker

NUMBER = re.compile(r"[ \t\r\v\f]*([+-]?[0-9]+)")


class Instance:
    def __init__(self, text):
        lines = text.split("\n")
        i = 0
        while i < len(lines) and not lines[i].startswith("p"):
            i += 1
        if i == len(lines):
            raise ValueError("no header")
        fields = lines[i].split()
        self.num_vars, self.num_clauses, self.top = int(fields[2]), int(fields[3]), int(fields[4])
        self.constraints = []  # (weight, degree, [(coefficient, literal)])
        for line in lines[i + 1 :]:
            if line.startswith("c") or line.strip(" \t\r\v\f") == "":
                continue
            numbers = [int(x) for x in line.split()]
            weight, degree, rest = numbers[0], numbers[1], numbers[2:]
            pairs = []
            j = 0
            while rest[j] != 0:
                pairs.append((rest[j], rest[j + 1]))
                j += 2
            self.constraints.append((weight, degree, pairs))

    def check(self, values):
        """(penalty, None) or (None, reason) for the 0/1 list `values`,
        indexed from 1."""
        penalty = 0
        for k, (weight, degree, pairs) in enumerate(self.constraints):
            lhs = sum(w for w, l in pairs if (l > 0) == (values[abs(l)] == 1))
            if lhs >= degree:
                continue
            if weight == self.top:
                return None, f"hard constraint {k} does not hold"
            unit = weight if degree <= 0 else -((-weight) // degree)
            penalty += (degree - lhs) * unit
        return penalty, None


class Wcnf:
    """A 2022 WCNF file: the cost of an assignment is the weight of its
    falsified soft clauses."""

    def __init__(self, text):
        self.clauses = []  # (weight or None for hard, [literals])
        self.num_vars = 0
        for line in text.split("\n"):
            words = line.split()
            if not words or words[0] == "c":
                continue
            lits = [int(x) for x in words[1:]]
            assert lits[-1] == 0
            lits = lits[:-1]
            self.num_vars = max([self.num_vars] + [abs(l) for l in lits])
            self.clauses.append((None if words[0] == "h" else int(words[0]), lits))

    def check(self, values):
        cost = 0
        for k, (weight, lits) in enumerate(self.clauses):
            if any((l > 0) == (values[abs(l)] == 1) for l in lits):
                continue
            if weight is None:
                return None, f"hard clause {k} does not hold"
            cost += weight
        return cost, None


# ------------------------------------------------------------------- runner


class Totals:
    def __init__(self):
        self.lock = threading.Lock()
        self.runs = self.flips = self.checks = self.failures = 0
        self.refused = self.infeasible = self.results = 0
        self.by_shape = {}


def check_wcnf(text, lines, work, limit):
    """(problem, outcome, flips) of a finished run on a WCNF file: the
    assignment's first values are the file's variables; the cost line must
    equal the recomputed cost."""
    inst = Wcnf(text)
    with open(os.path.join(work, "solution.res")) as f:
        sol = [int(x) for x in f.read().split()]
    if not sol or len(sol) != sol[0] + 1 or sol[0] < inst.num_vars:
        return "solution.res has the wrong length", "result", 0
    if lines == ["no feasible solution"]:
        return None, "infeasible", 999 if limit == 0 else 0
    if len(lines) != 2 or not lines[0].startswith("c cost ") or len(lines[1].split("\t")) != 4:
        return "unexpected output: " + "\n".join(lines)[:500], "result", 0
    printed = int(lines[0].split()[2])
    fields = lines[1].split("\t")
    flips = (int(fields[2]) - 1) * (200000000 - 1) + int(fields[3]) - 1
    cost, why = inst.check(sol)
    if why is not None:
        return "independent check: " + why, "result", flips
    if cost != printed:
        return f"printed cost {printed}, recomputed {cost}", "result", flips
    return None, "result", flips


def run_one(binary, seed, check_every, fail_dir, totals):
    rng = random.Random(seed)
    shape = rng.choice(SHAPES)
    text, may_refuse = generate(rng, shape)
    limit = 0 if rng.random() < 0.7 else 1
    work = tempfile.mkdtemp(prefix="tarnwick-soak-")
    problem = None
    flips = 0
    outcome = "result"
    try:
        path = os.path.join(work, "instance.wcnf" if shape == "wcnf" else "instance.pb")
        with open(path, "w") as f:
            f.write(text)
        proc = subprocess.run(
            [binary, path, str(limit)], cwd=work, capture_output=True, text=True, timeout=600
        )
        out = proc.stdout
        lines = out.splitlines()
        if "score is worng" in out or "verify softunsat weight wrong" in out:
            problem = "internal score check failed"
        elif "verify solion wrong" in out or "c Error:" in out:
            problem = "the solver's verification failed"
        elif proc.returncode == 1 and len(lines) == 1 and lines[0].startswith("c "):
            outcome = "refused"
            if not may_refuse:
                problem = "refused an instance within the limits: " + lines[0]
            elif os.path.exists(os.path.join(work, "solution.res")):
                problem = "refused, yet wrote solution.res"
        elif proc.returncode != 0:
            problem = f"exit status {proc.returncode}; stderr: {proc.stderr[-500:]}"
        elif shape == "wcnf":
            problem, outcome, flips = check_wcnf(text, lines, work, limit)
        else:
            inst = Instance(text)
            with open(os.path.join(work, "solution.res")) as f:
                sol = [int(x) for x in f.read().split()]
            if not sol or sol[0] != inst.num_vars or len(sol) != inst.num_vars + 1:
                problem = "solution.res has the wrong length"
            elif any(x not in (0, 1) for x in sol[1:]):
                problem = "solution.res holds a value other than 0 and 1"
            elif lines == ["no feasible solution"]:
                outcome = "infeasible"
                flips = 999 if limit == 0 and inst.num_vars > 0 else 0
            elif len(lines) == 1 and len(lines[0].split("\t")) == 4:
                fields = lines[0].split("\t")
                reported, tries, step = int(fields[0]), int(fields[2]), int(fields[3])
                flips = (tries - 1) * (200000000 - 1) + step - 1
                penalty, why = inst.check(sol)
                if why is not None:
                    problem = "independent check: " + why
                elif penalty != reported:
                    problem = f"printed penalty {reported}, recomputed {penalty}"
            else:
                problem = "unexpected output: " + out[:500]
    except subprocess.TimeoutExpired:
        problem = "no end within 600 s"
    except Exception as e:  # the checker's own trouble counts as a failure to look at
        problem = f"checker: {type(e).__name__}: {e}"
    finally:
        with totals.lock:
            totals.runs += 1
            totals.flips += flips
            totals.checks += flips // check_every
            totals.by_shape[shape] = totals.by_shape.get(shape, 0) + 1
            if outcome == "refused":
                totals.refused += 1
            elif outcome == "infeasible":
                totals.infeasible += 1
            else:
                totals.results += 1
            if problem is not None:
                totals.failures += 1
                os.makedirs(fail_dir, exist_ok=True)
                keep = os.path.join(fail_dir, f"seed-{seed}" + os.path.splitext(path)[1])
                shutil.copy(path, keep)
                print(f"FAILURE seed {seed} shape {shape} limit {limit}: {problem} (kept {keep})",
                      flush=True)
        shutil.rmtree(work, ignore_errors=True)


def build(build_dir, check_every):
    subprocess.run(
        [
            "cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=RelWithAsserts",
            "-DTARNWICK_BUILD_TESTS=OFF", "-DTARNWICK_BUILD_BENCH=OFF",
            f"-DTARNWICK_CHECK_EVERY={check_every}",
        ],
        check=True, stdout=subprocess.DEVNULL,
    )
    subprocess.run(["cmake", "--build", build_dir, "-j", str(os.cpu_count() or 2), "--target", "tarnwick"],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "tarnwick")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--minutes", type=float, default=30, help="how long to run (default 30)")
    parser.add_argument("--check-every", type=int, default=1, help="score check every N steps (default 1)")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) - 1))
    parser.add_argument("--seed", type=int, default=1, help="first instance seed (default 1)")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-soak"))
    parser.add_argument("--failures", default=os.path.join(tempfile.gettempdir(), "tarnwick-soak-failures"))
    args = parser.parse_args()

    binary = build(args.build_dir, args.check_every)
    totals = Totals()
    deadline = time.time() + args.minutes * 60
    started = time.time()
    seed = args.seed
    last_report = started
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        pending = set()
        while time.time() < deadline:
            while len(pending) < 2 * args.jobs:
                pending.add(pool.submit(run_one, binary, seed, args.check_every, args.failures, totals))
                seed += 1
            done, pending = concurrent.futures.wait(pending, timeout=5,
                                                    return_when=concurrent.futures.FIRST_COMPLETED)
            for d in done:
                d.result()
            if time.time() - last_report > 300:
                last_report = time.time()
                with totals.lock:
                    print(f"[{(time.time() - started) / 60:.1f} min] runs {totals.runs} flips {totals.flips} "
                          f"checks {totals.checks} failures {totals.failures}", flush=True)
        for d in concurrent.futures.as_completed(pending):
            d.result()
    minutes = (time.time() - started) / 60
    print(f"seeds {args.seed}..{seed - 1}, {minutes:.1f} minutes, check every {args.check_every} steps")
    print("shapes: " + ", ".join(f"{k} {v}" for k, v in sorted(totals.by_shape.items())))
    print(f"results {totals.results}, no feasible solution {totals.infeasible}, refused {totals.refused}")
    print(f"runs {totals.runs} flips {totals.flips} checks {totals.checks} failures {totals.failures}")
    return 1 if totals.failures else 0


if __name__ == "__main__":
    sys.exit(main())
