#!/usr/bin/env python3
"""Scaling of tarnwick-solve over --jobs at a wall-time limit.

Scaling (the default mode): for every N of --jobs and every instance of the
--instances folders, one run

    tarnwick-solve --jobs N --wall-time W --time CPU --seed S --trace ... INSTANCE

with at most floor(cores / N) runs at once, so that each run has N
processors (--pin gives each its own N of them with taskset). Every answer is
checked by bench/quality.py's own cost computation, after each N's runs.
Per N it reports the mean anytime score over the folders (quality.py's
score; the complete solvers' per-instance best from the folders' READMEs
scored the same way is the reference row), and per instance the wall time tN at which the N-job run
first reached a cost at least as good as the single-job run's final cost
(from the traces' wall seconds), with two speed-ups:

  t1/tN  t1: the single-job run's wall time of first reaching its own final
         cost (the speed-up in reaching the single-job cost);
  W/tN   the whole wall-time limit over tN (the speed-up against the
         single-job run's W seconds).

An instance whose N-job run never reached the target counts as 0 in the
medians; instances without a checked single-job cost have no target. The raw
results (traces included) go to OUT/scaling.json, saved after each N, the
Markdown tables to standard output and OUT/scaling.md, the plot to --plot;
--from-json remakes tables and plot from a saved JSON without running
anything, --resume adds the missing runs to OUT/scaling.json.

Messages (--messages): the cost of the exchange on the flip rate, measured.
For every instance and N: one run --jobs N pinned to processors 0..N-1 of
--cpus (the jobs and their exchange), N runs --jobs 1 at once, each pinned to
one of the same processors, with the jobs' seeds (the same searches, without
the exchange), and one run --jobs 1 alone (the machine unshared). Each job's
flips per processor second (the JSON output's flips_per_second; the
portfolio's is summed over its jobs) and per wall second (flips / W) are
compared: exchange / independent is the messages' cost, independent / alone
the cost of sharing the machine. By default the runs have no complete
engines (--warm-start 0 --milp 0 --cdcl 0), so that every job's processor is
the search's.

Usage:
  bench/scaling.py [--solver build/tarnwick-solve] [--instances DIR]... [--jobs N...]
                   [--wall 30] [--cpu-time S] [--cores C] [--cpus LIST] [--pin] [--seed 1]
                   [--only SUBSTRING] [--sample K] [--out DIR] [--plot FILE] [--resume]
                   [-- extra options for the solver]
  bench/scaling.py --messages [--instance FILE]... [--jobs N...] [--wall 10] [--repeat 3]
                   [--cpus LIST] [--out DIR] [-- extra options]
  bench/scaling.py --from-json FILE [--plot FILE] [--markdown FILE]

Run it with Debian's python3 (/usr/bin/python3), which has matplotlib.
"""

import argparse
import concurrent.futures
import datetime
import json
import os
import queue
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quality  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED = os.path.join(HERE, "..", "..", "shared")
# Wall-limited runs: --time at its largest, so that the wall clock alone
# ends them.
LARGEST_TIME = 2147483647
# The traces' resolution: a time of 0.000 counts as this, so that a
# speed-up is always defined.
TRACE_RESOLUTION = 0.001
MESSAGE_INSTANCES = ["instances-dev/opb/air05.opb", "instances-dev/wcnf/frb40-19-1.wcnf",
                     "instances-dev/opb/normalized-data10_3.opb.xz"]
SEARCH_ONLY = ["--warm-start", "0", "--milp", "0", "--cdcl", "0"]


# ---- Small helpers -----------------------------------------------------------

def parse_cpus(text):
    """Processor numbers from a list such as "0-3,8,10-11"."""
    cpus = []
    for part in text.split(","):
        if "-" in part:
            lo, hi = part.split("-")
            cpus += range(int(lo), int(hi) + 1)
        elif part:
            cpus.append(int(part))
    return cpus


def pinned(cmd, cpus):
    """The command run on the processors `cpus` only (none: anywhere)."""
    if not cpus:
        return cmd
    return ["taskset", "-c", ",".join(str(c) for c in cpus)] + cmd


def job_seeds(seed, jobs):
    """The seeds of a portfolio's jobs: seed, seed + 1, ..., 1 left out after
    0 (the generator treats 0 as 1)."""
    seeds = []
    s = seed
    while len(seeds) < jobs:
        if not (s == 1 and 0 in seeds):
            seeds.append(s)
        s += 1
    return seeds


def median(values):
    return statistics.median(values) if values else None


def mean_or_none(values):
    return statistics.mean(values) if values else None


def text(value, form="%.3f"):
    return "-" if value is None else form % value


def solver_version(solver):
    try:
        return subprocess.run([solver, "--version"], capture_output=True, text=True,
                              timeout=10).stdout.strip()
    except OSError as e:
        sys.exit("cannot run %s: %s" % (solver, e))


def source_revision():
    try:
        return subprocess.run(["git", "-C", HERE, "describe", "--always", "--dirty"],
                              capture_output=True, text=True, timeout=10).stdout.strip()
    except OSError:
        return ""


def machine():
    return {"nproc": os.cpu_count(), "load_average": list(os.getloadavg()),
            "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")}


def save_json(path, data):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path + ".tmp", "w") as f:
        json.dump(data, f, indent=1)
    os.replace(path + ".tmp", path)


# ---- Scaling runs ------------------------------------------------------------

def pick(paths, sample):
    """`sample` instances spread evenly over the sorted list (all for 0)."""
    if sample <= 0 or sample >= len(paths):
        return paths
    return [paths[i * len(paths) // sample] for i in range(sample)]


def instances_of(args):
    """Every instance to run, with what scoring it needs: the reference cost
    (None: not scored), the complete solvers' best and the file's offset."""
    chosen = []
    for directory in args.instances:
        refs = quality.reference_costs(directory)
        folder = os.path.basename(os.path.normpath(directory))
        for rel in pick(quality.instance_paths(directory, args.only), args.sample):
            best, complete = refs.get(rel, (None, ""))
            path = os.path.join(directory, rel)
            chosen.append({"folder": folder, "directory": os.path.abspath(directory), "rel": rel,
                           "best": best, "complete": int(complete) if complete else None,
                           "offset": quality.objective_offset(path) if best is not None else 0})
    return chosen


def run_scaling_one(args, inst, jobs, slots, traces, answers):
    """One run; its answer goes to a file of `answers` for the check after
    all runs (checking while others run would take a processor from them)."""
    name = quality.trace_name(inst["directory"], inst["rel"])
    trace = os.path.join(traces, "j%d" % jobs, name)
    cpus = slots.get()
    try:
        cmd = [args.solver, "--jobs", str(jobs), "--wall-time", str(args.wall), "--time",
               str(args.cpu_time), "--seed", str(args.seed), "--output", "json",
               "--no-solution", "--trace", trace] + args.extra + [
                   os.path.join(inst["directory"], inst["rel"])]
        if os.path.exists(trace):
            os.remove(trace)
        start = time.monotonic()
        r = quality.solver_json(pinned(cmd, cpus), args.wall * 2 + 60)
        elapsed = time.monotonic() - start
    finally:
        slots.put(cpus)
    answer = os.path.join(answers, "j%d__%s.json" % (jobs, name))
    with open(answer, "w") as f:
        json.dump({k: r.get(k) for k in ("assignment", "cost", "error") if k in r}, f)
    rows = []
    if os.path.exists(trace):
        wall = quality.read_trace(trace, "wall")
        cpu = quality.read_trace(trace, "cpu")
        rows = [[c[0], w[0], w[1], w[2]] for c, w in zip(cpu, wall)]
    return {"folder": inst["folder"], "rel": inst["rel"], "jobs": jobs, "cpus": cpus,
            "elapsed": elapsed, "error": r.get("error"), "status": r.get("status"),
            "stopped_by": r.get("stopped_by"), "reported_cost": r.get("cost"),
            "flips": r.get("flips"), "flips_per_second": r.get("flips_per_second"),
            "seed_of_best": r.get("seed_of_best"), "trace": rows, "answer": answer}


def check_runs(runs, instances):
    """Each run's answer checked independently; the answer files go."""
    where = {(i["folder"], i["rel"]): os.path.join(i["directory"], i["rel"]) for i in instances}
    for n, run in enumerate(runs):
        with open(run["answer"]) as f:
            r = json.load(f)
        os.remove(run.pop("answer"))
        cost, _, note, failed = quality.checked_cost(where[(run["folder"], run["rel"])], r)
        if cost is not None and run["trace"] and run["trace"][-1][2] != cost:
            note = "the trace ends at %d, not at the checked cost" % run["trace"][-1][2]
        run.update(cost=cost, note=note, failed=failed)
        print("checked %d/%d" % (n + 1, len(runs)), file=sys.stderr, end="\r")
    print(file=sys.stderr)


def slot_queue(jobs, workers, cpus, pin, chosen):
    """A queue of the processor sets the runs at once take turns with: with
    `pin` N processors each, else all of `cpus` where they were `chosen`,
    else none (the system places the runs)."""
    slots = queue.Queue()
    for w in range(workers):
        slots.put(cpus[w * jobs:(w + 1) * jobs] if pin else cpus if chosen else None)
    return slots


# What must match for --resume to add runs to a results file.
SAME_FOR_RESUME = ("solver", "version", "wall", "cpu_time", "seed", "extra", "cores", "pin")


def resumed(path, settings):
    """The runs of an earlier, interrupted measurement with the same
    settings, which it keeps its start from."""
    if not os.path.exists(path):
        return []
    with open(path) as f:
        data = json.load(f)
    old = data["settings"]
    differ = [k for k in SAME_FOR_RESUME if old.get(k) != settings[k]]
    if differ:
        sys.exit("--resume: %s was made with other %s" % (path, ", ".join(differ)))
    settings["machine_at_start"] = old["machine_at_start"]
    settings["resumed"] = old.get("resumed", []) + [machine()]
    return data["runs"]


def results(settings, instances, runs):
    order = {(i["folder"], i["rel"]): k for k, i in enumerate(instances)}
    runs.sort(key=lambda r: (r["jobs"], order.get((r["folder"], r["rel"]), len(order))))
    return {"mode": "scaling", "settings": settings,
            "instances": [{k: v for k, v in i.items() if k != "directory"} for i in instances],
            "runs": runs}


def run_batch(args, jobs, workers, instances, answers):
    """The runs of one N, at most `workers` at once, then their checks
    (between the batches, so that they take no processor from a run)."""
    slots = slot_queue(jobs, workers, args.cpu_list, args.pin, bool(args.cpus))
    traces = os.path.join(args.out, "traces")
    os.makedirs(os.path.join(traces, "j%d" % jobs), exist_ok=True)
    batch = []
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        futures = [pool.submit(run_scaling_one, args, inst, jobs, slots, traces, answers)
                   for inst in instances]
        for f in concurrent.futures.as_completed(futures):
            run = f.result()
            batch.append(run)
            print("%d jobs: %d/%d  %s/%s  %s  %.1f s" %
                  (jobs, len(batch), len(instances), run["folder"], run["rel"],
                   run["error"] or ("an answer to check" if run["reported_cost"] is not None
                                    else "no answer"), run["elapsed"]), file=sys.stderr)
    check_runs(batch, instances)
    return batch


def run_scaling(args):
    instances = instances_of(args)
    cpus = args.cpu_list
    path = os.path.join(args.out, "scaling.json")
    settings = {"solver": args.solver, "version": solver_version(args.solver),
                "revision": source_revision(), "wall": args.wall, "cpu_time": args.cpu_time,
                "seed": args.seed, "jobs": args.jobs, "cores": len(cpus), "pin": args.pin,
                "extra": args.extra, "command": " ".join(sys.argv),
                "folders": [os.path.abspath(d) for d in args.instances],
                "machine_at_start": machine()}
    runs = resumed(path, settings) if args.resume else []
    have = {(r["jobs"], r["folder"], r["rel"]) for r in runs}
    plan = []
    for jobs in args.jobs:
        if jobs > len(cpus):
            print("warning: %d jobs on %d cores: each run shares its processors" %
                  (jobs, len(cpus)), file=sys.stderr)
        todo = [i for i in instances if (jobs, i["folder"], i["rel"]) not in have]
        plan.append((jobs, max(1, len(cpus) // jobs), todo))
    estimate = sum(-(-len(todo) // w) * (args.wall + 2) for _, w, todo in plan)
    print("%d runs of %d instances, jobs %s, %d s wall each, %d cores: about %d min" %
          (sum(len(todo) for _, _, todo in plan), len(instances), " ".join(map(str, args.jobs)),
           args.wall, len(cpus), estimate // 60 + 1), file=sys.stderr)
    answers = tempfile.mkdtemp(prefix="answers-", dir=args.out)
    try:
        for jobs, workers, todo in plan:
            if todo:
                runs += run_batch(args, jobs, workers, todo, answers)
                # Kept after every batch: an interrupted measurement goes on
                # from here with --resume.
                save_json(path, results(settings, instances, runs))
    finally:
        shutil.rmtree(answers, ignore_errors=True)
    settings["machine_at_end"] = machine()
    data = results(settings, instances, runs)
    save_json(path, data)
    return data


# ---- Scaling figures ---------------------------------------------------------

def first_reaching(trace, target):
    """Wall seconds of the first trace row at or below `target`, or None."""
    for row in trace:
        if row[2] <= target:
            return max(row[1], TRACE_RESOLUTION)
    return None


def scaling_figures(data):
    """Per N: the scores, the times to the single-job cost and the speed-ups
    of every instance, and their summary."""
    wall = data["settings"]["wall"]
    runs = {(r["jobs"], r["folder"], r["rel"]): r for r in data["runs"]}
    folders = sorted({i["folder"] for i in data["instances"]})
    figures = {}
    for jobs in data["settings"]["jobs"]:
        rows = []
        for inst in data["instances"]:
            key = (inst["folder"], inst["rel"])
            run, single = runs.get((jobs,) + key), runs.get((1,) + key)
            row = {"instance": inst, "run": run, "score": None, "t": None, "speedup": None,
                   "wall_speedup": None, "target": None}
            if run is None:
                rows.append(row)
                continue
            if inst["best"] is not None:
                row["score"] = 0.0 if run["cost"] is None else quality.score(
                    run["cost"], inst["best"], inst["offset"])
            if single is not None and single["cost"] is not None:
                row["target"] = single["cost"]
                t1 = first_reaching(single["trace"], single["cost"])
                if run["cost"] is not None:
                    row["t"] = first_reaching(run["trace"], single["cost"])
                if row["t"] is not None:
                    row["wall_speedup"] = wall / row["t"]
                    if t1 is not None:
                        row["speedup"] = t1 / row["t"]
            rows.append(row)
        figures[jobs] = {"rows": rows, "summary": summary(rows, folders)}
    # Every scored instance has the complete solvers' cost: the reference
    # is the lower of it and the optimum.
    reference = [(i["folder"], quality.score(i["complete"], i["best"], i["offset"]))
                 for i in data["instances"] if i["best"] is not None]
    return figures, folders, reference


def summary(rows, folders):
    scored = [r for r in rows if r["score"] is not None]
    targeted = [r for r in rows if r["target"] is not None]
    return {
        "mean": statistics.mean(r["score"] for r in scored) if scored else None,
        "scored": len(scored),
        "by_folder": {f: mean_or_none([r["score"] for r in scored
                                       if r["instance"]["folder"] == f]) for f in folders},
        "median_speedup": median([r["speedup"] or 0.0 for r in targeted]),
        "median_speedup_reached": median([r["speedup"] for r in targeted if r["speedup"]]),
        "median_wall_speedup": median([r["wall_speedup"] or 0.0 for r in targeted]),
        "targeted": len(targeted),
        "never": sum(1 for r in targeted if r["t"] is None),
        "unanswered": sum(1 for r in rows if r["run"] is not None and r["run"]["cost"] is None),
        "failed": sum(1 for r in rows if r["run"] is not None and r["run"]["failed"]),
    }


def scaling_markdown(data, figures, folders, reference):
    s = data["settings"]
    wall = s["wall"]
    first = s.get("machine_at_start", {})
    last = s.get("machine_at_end", {})
    out = []
    out.append("Command: `%s`" % s["command"])
    out.append("")
    out.append("Solver: %s (%s), source %s; `--wall-time %d --time %d --seed %d`%s; %d cores "
               "used of %s%s; %s; load average %s at the start, %s at the end." %
               (s["solver"], s["version"], s["revision"] or "-", wall, s["cpu_time"], s["seed"],
                (" " + " ".join(s["extra"])) if s["extra"] else "", s["cores"],
                first.get("nproc"), ", runs pinned" if s["pin"] else "", first.get("date", ""),
                " ".join("%.1f" % x for x in first.get("load_average", [])),
                " ".join("%.1f" % x for x in last.get("load_average", []))))
    if s.get("resumed"):
        out[-1] += " Resumed at %s." % ", ".join(m["date"] for m in s["resumed"])
    out.append("")
    out.append("t1/tN: t1 is the single-job run's wall time of first reaching its own final "
               "cost, tN the N-job run's wall time of first reaching a cost at least as good "
               "(the speed-up in reaching the single-job cost). %d/tN: the whole %d s limit "
               "over tN (the speed-up against the single-job run's %d s). Medians over the "
               "instances with a checked single-job cost; an instance whose N-job run never "
               "reached it counts as 0 (\"reached only\": without those)." % (wall, wall, wall))
    out.append("")
    header = ("| jobs | mean score (%s) | %s | median t1/tN | reached only | median %d/tN "
              "| never reached | no checked answer | failed checks |"
              % (" + ".join(folders), " | ".join(folders), wall))
    out.append(header)
    out.append("|" + "---|" * (header.count("|") - 1))
    out.append("| best complete solver per instance | %s | %s | | | | | | |" %
               (text(mean_or_none([v for _, v in reference])),
                " | ".join(text(mean_or_none([v for g, v in reference if g == f]))
                           for f in folders)))
    for jobs, fig in figures.items():
        m = fig["summary"]
        out.append("| %d | %s (%d) | %s | %s | %s | %s | %d of %d | %d | %d |" %
                   (jobs, text(m["mean"]), m["scored"],
                    " | ".join(text(m["by_folder"][f]) for f in folders),
                    text(m["median_speedup"], "%.2f"), text(m["median_speedup_reached"], "%.2f"),
                    text(m["median_wall_speedup"], "%.2f"), m["never"], m["targeted"],
                    m["unanswered"], m["failed"]))
    for jobs, fig in figures.items():
        out.append("")
        out.append("### %d job%s" % (jobs, "" if jobs == 1 else "s"))
        out.append("")
        out.append("| instance | cost | single-job cost | score | t%d (s) | t1/t%d | %d/t%d "
                   "| stopped by | note |" % (jobs, jobs, wall, jobs))
        out.append("|---|---|---|---|---|---|---|---|---|")
        for r in fig["rows"]:
            run = r["run"] or {}
            out.append("| %s/%s | %s | %s | %s | %s | %s | %s | %s | %s |" %
                       (r["instance"]["folder"], r["instance"]["rel"],
                        text(run.get("cost"), "%d"), text(r["target"], "%d"), text(r["score"]),
                        text(r["t"], "%.3f"), text(r["speedup"], "%.2f"),
                        text(r["wall_speedup"], "%.2f"), run.get("stopped_by") or "",
                        run.get("note") or ("not run" if not run else "")))
    return "\n".join(out) + "\n"


def scaling_plot(data, figures, folders, reference, path):
    try:
        import matplotlib
    except ImportError:
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                        "python"))
        from debian_python import DEBIAN_PYTHON, missing_message
        print(missing_message("the plot", "matplotlib", "python3-matplotlib",
                              "run %s bench/scaling.py" % DEBIAN_PYTHON) + ": no plot",
              file=sys.stderr)
        return
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker
    jobs = list(figures)
    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4), dpi=90)
    for ax in (left, right):
        ax.grid(True, alpha=0.3)
        ax.set_xscale("log", base=2)
        ax.set_xticks(jobs)
        ax.set_xticklabels([str(j) for j in jobs])
        ax.set_xlabel("jobs (processors)")
    means = [figures[j]["summary"]["mean"] for j in jobs]
    left.plot(jobs, means, marker="o", label="both folders")
    for f in folders:
        left.plot(jobs, [figures[j]["summary"]["by_folder"][f] for j in jobs], marker=".",
                  linestyle=":", label=f)
    if reference:
        left.axhline(mean_or_none([v for _, v in reference]), color="tab:red", linestyle="--",
                     label="best complete solver per instance")
    left.set_ylabel("mean anytime score")
    left.set_title("score at %d s wall time" % data["settings"]["wall"])
    left.legend(fontsize="small")
    for k, j in enumerate(jobs):
        ups = [r["speedup"] for r in figures[j]["rows"] if r["speedup"]]
        # Spread the points a little around N (in the log scale's terms).
        xs = [j * 2 ** (0.3 * ((n + 0.5) / len(ups) - 0.5)) for n in range(len(ups))]
        right.scatter(xs, ups, s=10, alpha=0.5, color="tab:blue",
                      label="t1/tN per instance (reached)" if k == 0 else None)
    right.plot(jobs, [figures[j]["summary"]["median_speedup"] for j in jobs], marker="o",
               color="tab:orange", label="median t1/tN (never reached: 0)")
    right.plot(jobs, [figures[j]["summary"]["median_wall_speedup"] for j in jobs], marker="s",
               color="tab:green", linestyle="--",
               label="median %d/tN" % data["settings"]["wall"])
    right.plot(jobs, jobs, color="grey", linestyle=":", label="N (linear)")
    right.set_yscale("log")
    right.yaxis.set_major_locator(matplotlib.ticker.LogLocator(base=2))
    right.yaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda y, _: "%g" % y))
    right.yaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
    right.set_ylabel("speed-up to the single-job cost")
    right.set_title("speed-up")
    right.legend(fontsize="small")
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)
    print("plot: %s" % path, file=sys.stderr)


def report_scaling(data, args):
    figures, folders, reference = scaling_figures(data)
    md = scaling_markdown(data, figures, folders, reference)
    sys.stdout.write(md)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(md)
    scaling_plot(data, figures, folders, reference, args.plot)
    return 1 if any(r["failed"] for r in data["runs"]) else 0


# ---- Messages ----------------------------------------------------------------

def rate_run(args, path, jobs, seed, cpus):
    """One wall-limited run: its flips, flips_per_second and wall seconds."""
    cmd = [args.solver, "--jobs", str(jobs), "--wall-time", str(args.wall), "--time",
           str(args.cpu_time), "--seed", str(seed), "--output", "json", "--no-solution"]
    r = quality.solver_json(pinned(cmd + args.extra + [path], cpus), args.wall * 2 + 60)
    return {"jobs": jobs, "seed": seed, "cpus": cpus, "error": r.get("error"),
            "flips": r.get("flips"), "flips_per_second": r.get("flips_per_second"),
            "stopped_by": r.get("stopped_by")}


def independent(args, path, seeds, cpus):
    """Single-job runs at once, one per processor."""
    with concurrent.futures.ThreadPoolExecutor(len(seeds)) as pool:
        futures = [pool.submit(rate_run, args, path, 1, s, [c]) for s, c in zip(seeds, cpus)]
        return [f.result() for f in futures]


def run_messages(args):
    cpus = args.cpu_list
    if max(args.jobs) > len(cpus):
        sys.exit("--messages needs %d processors, --cpus gives %d" % (max(args.jobs), len(cpus)))
    if 1 in args.jobs:
        sys.exit("--messages compares portfolios of 2 or more jobs with single runs")
    paths = args.instance or [os.path.join(SHARED, p) for p in MESSAGE_INSTANCES]
    settings = {"solver": args.solver, "version": solver_version(args.solver),
                "revision": source_revision(), "wall": args.wall, "cpu_time": args.cpu_time,
                "seed": args.seed, "jobs": args.jobs, "cpus": cpus, "repeat": args.repeat,
                "extra": args.extra, "command": " ".join(sys.argv),
                "machine_at_start": machine()}
    rows = []
    for path in paths:
        for jobs in args.jobs:
            seeds = job_seeds(args.seed, jobs)
            for rep in range(args.repeat):
                # Alternate the order so that a drift of the machine's load
                # does not favour one side.
                row = {"instance": path, "jobs": jobs, "repeat": rep}
                steps = [("exchange", lambda: rate_run(args, path, jobs, args.seed,
                                                       cpus[:jobs])),
                         ("independent", lambda: independent(args, path, seeds, cpus[:jobs])),
                         ("alone", lambda: rate_run(args, path, 1, args.seed, cpus[:1]))]
                for name, step in (steps if rep % 2 == 0 else steps[::-1]):
                    row[name] = step()
                rows.append(row)
                print("%s, %d jobs, repeat %d done" % (os.path.basename(path), jobs, rep + 1),
                      file=sys.stderr)
    settings["machine_at_end"] = machine()
    data = {"mode": "messages", "settings": settings, "rows": rows}
    save_json(os.path.join(args.out, "messages.json"), data)
    return data


def per_job_rates(row, wall):
    """(processor, wall) flips per second per job of the three sides of a row;
    None where a side did not measure."""

    def one(runs, jobs):
        if any(r["error"] or r["flips"] is None for r in runs):
            return None, None
        fps = [r["flips_per_second"] for r in runs]
        cpu = None if None in fps else sum(fps) / jobs
        return cpu, sum(r["flips"] for r in runs) / jobs / wall

    return {"exchange": one([row["exchange"]], row["jobs"]),
            "independent": one(row["independent"], row["jobs"]),
            "alone": one([row["alone"]], 1)}


def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b


def report_messages(data, args):
    s = data["settings"]
    groups = {}
    for row in data["rows"]:
        groups.setdefault((row["instance"], row["jobs"]), []).append(per_job_rates(row, s["wall"]))
    out = ["Command: `%s`" % s["command"], "",
           "Solver: %s (%s), source %s; `--wall-time %d --time %d --seed %d %s`; processors %s; "
           "%d repeats, medians shown; %s; load average %s at the start, %s at the end." %
           (s["solver"], s["version"], s["revision"] or "-", s["wall"], s["cpu_time"], s["seed"],
            " ".join(s["extra"]), ",".join(map(str, s["cpus"])), s["repeat"],
            s["machine_at_start"]["date"],
            " ".join("%.1f" % x for x in s["machine_at_start"]["load_average"]),
            " ".join("%.1f" % x for x in s["machine_at_end"]["load_average"])), "",
           "Flips per second per job: by processor time (flips_per_second, summed over a "
           "portfolio's jobs, over N) and by wall time (flips / N / %d s). exchange: one "
           "`--jobs N` run on N processors; independent: N `--jobs 1` runs at once with the "
           "jobs' seeds, one per processor; alone: one `--jobs 1` run on one processor. "
           "exchange/independent is what the exchange costs, independent/alone what sharing "
           "the machine costs." % s["wall"], "",
           "| instance | jobs | exchange (cpu) | independent (cpu) | alone (cpu) "
           "| exchange/independent (cpu) | exchange/independent (wall) "
           "| independent/alone (cpu) |",
           "|---|---|---|---|---|---|---|---|"]
    by_jobs = {}
    for (path, jobs), reps in groups.items():
        def med(side, clock):
            return median([r[side][clock] for r in reps if r[side][clock] is not None])

        def med_ratio(a, b, clock):
            return median([x for x in (ratio(r[a][clock], r[b][clock]) for r in reps)
                           if x is not None])

        cost_cpu = med_ratio("exchange", "independent", 0)
        by_jobs.setdefault(jobs, []).append(cost_cpu)
        out.append("| %s | %d | %s | %s | %s | %s | %s | %s |" %
                   (os.path.basename(path), jobs, text(med("exchange", 0), "%.3g"),
                    text(med("independent", 0), "%.3g"), text(med("alone", 0), "%.3g"),
                    text(cost_cpu, "%.3f"), text(med_ratio("exchange", "independent", 1), "%.3f"),
                    text(med_ratio("independent", "alone", 0), "%.3f")))
    out.append("")
    for jobs, ratios in sorted(by_jobs.items()):
        kept = [x for x in ratios if x is not None]
        out.append("%d jobs: exchange/independent flips per processor second, geometric mean "
                   "over %d instances: %s" % (jobs, len(kept), text(
                       statistics.geometric_mean(kept) if kept else None, "%.3f")))
    md = "\n".join(out) + "\n"
    sys.stdout.write(md)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(md)
    return 0


# ---- Command line ------------------------------------------------------------

def options():
    nproc = os.cpu_count() or 1
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="\n".join(__doc__.splitlines()[2:]))
    ap.add_argument("--solver", default=os.path.normpath(os.path.join(HERE, "..", "build",
                                                                      "tarnwick-solve")))
    ap.add_argument("--instances", action="append",
                    help="instance folder with its README (default: both shared folders)")
    ap.add_argument("--jobs", type=int, nargs="+",
                    help="the N to run (default 1 2 4 8 nproc; with --messages 2 4)")
    ap.add_argument("--wall", type=int, default=None,
                    help="--wall-time of every run (default 30; with --messages 10)")
    ap.add_argument("--cpu-time", type=int, default=LARGEST_TIME,
                    help="--time of every run (default the largest: the wall clock decides)")
    ap.add_argument("--cores", type=int, default=None,
                    help="processors the runs at once may use in all (default: all of --cpus)")
    ap.add_argument("--cpus", default="",
                    help="the processors to use, e.g. 0-3 (default: those this process may use)")
    ap.add_argument("--pin", action="store_true",
                    help="each run at once on its own N processors (taskset)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--only", default="", help="only instances whose path contains this")
    ap.add_argument("--sample", type=int, default=0,
                    help="K instances of each folder, spread over its sorted list (0: all)")
    ap.add_argument("--out", default=None,
                    help="folder of the traces, JSON and Markdown (default bench/runs/scaling, "
                         "with --messages bench/runs/messages)")
    ap.add_argument("--plot", default=os.path.join(HERE, "scaling.png"))
    ap.add_argument("--markdown", default=None,
                    help="write the tables here too (default OUT/scaling.md or OUT/messages.md)")
    ap.add_argument("--from-json", default="", help="tables and plot from a saved JSON, no runs")
    ap.add_argument("--resume", action="store_true",
                    help="keep the runs of OUT/scaling.json, made with the same settings, and "
                         "make only the missing ones")
    ap.add_argument("--messages", action="store_true",
                    help="measure the exchange's cost on the flip rate instead")
    ap.add_argument("--instance", action="append",
                    help="with --messages: an instance file (default: air05, frb40-19-1, "
                         "normalized-data10_3 of instances-dev)")
    ap.add_argument("--repeat", type=int, default=3, help="with --messages: runs of each kind")
    ap.add_argument("extra", nargs="*", help="options passed to the solver (after --)")
    args = ap.parse_args()
    mode = "messages" if args.messages else "scaling"
    args.out = args.out or os.path.join(HERE, "runs", mode)
    if args.markdown is None and not args.from_json:
        args.markdown = os.path.join(args.out, mode + ".md")
    if args.messages:
        args.jobs = args.jobs or [2, 4]
        args.wall = args.wall or 10
        args.extra = args.extra or SEARCH_ONLY
    else:
        args.jobs = args.jobs or [1, 2, 4, 8, nproc]
        args.wall = args.wall or 30
        if 1 not in args.jobs:
            ap.error("--jobs needs 1: the speed-ups are against the single-job run")
    args.jobs = sorted(set(args.jobs))
    if min(args.jobs) < 1 or args.wall < 1:
        ap.error("--jobs and --wall need whole numbers from 1")
    allowed = parse_cpus(args.cpus) if args.cpus else sorted(os.sched_getaffinity(0))
    args.cpu_list = allowed[:args.cores] if args.cores else allowed
    args.instances = args.instances or [os.path.join(SHARED, "instances"),
                                        os.path.join(SHARED, "instances-dev")]
    return args


def main():
    args = options()
    if args.from_json:
        with open(args.from_json) as f:
            data = json.load(f)
    else:
        os.makedirs(args.out, exist_ok=True)
        data = run_messages(args) if args.messages else run_scaling(args)
    if data["mode"] == "messages":
        return report_messages(data, args)
    return report_scaling(data, args)


if __name__ == "__main__":
    sys.exit(main())
