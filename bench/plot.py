#!/usr/bin/env python3
"""Pictures of runs from their --trace files (matplotlib; Debian:
python3-matplotlib).

  bench/plot.py cost TRACE.csv... -o cost.png [--clock cpu|wall] [--label NAME]...
                [--limit S] [--log-time] [--log-cost]
      the cost over time of one or several runs, one step line each (the
      cost holds until the next improvement; a marker per improvement,
      coloured by the engine that found it).

  bench/plot.py profile --instances DIR [--instances DIR] --traces DIR [--traces DIR]...
                [--limit 30] -o profile.png [--clock cpu|wall] [--label NAME]...
      the score over time of benchmark runs (bench/quality.py --traces DIR,
      once per instance folder): at every moment, the mean over the
      instances of every --instances folder that have a reference cost of
      the anytime score of the best cost so far (0 before the first, and
      throughout for an instance without a trace), as bench/quality.py
      defines it. One line per traces folder, each over the same instances.

Times are processor seconds of the run by default (what --time limits);
--clock wall uses the wall clock.
"""

import argparse
import os
import sys

try:
    import matplotlib
except ImportError:
    sys.exit("bench/plot.py needs matplotlib: apt-get install python3-matplotlib "
             "(and Debian's python3)")

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quality  # noqa: E402

ENGINE_COLOURS = {"z3": "tab:green", "cbc": "tab:orange", "search": "tab:blue"}


def figure():
    fig, ax = plt.subplots(figsize=(6.4, 3.6), dpi=90)
    ax.grid(True, alpha=0.3)
    return fig, ax


def save(fig, path):
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def plot_cost(args):
    fig, ax = figure()
    labels = args.label or [os.path.basename(p)[:-4] for p in args.traces]
    for path, label in zip(args.traces, labels):
        rows = quality.read_trace(path, args.clock)
        if not rows:
            continue
        times = [t for t, _, _ in rows]
        costs = [c for _, c, _ in rows]
        end = max(times[-1], args.limit or 0)
        line, = ax.step(times + [end], costs + [costs[-1]], where="post", label=label)
        for engine, colour in ENGINE_COLOURS.items():
            points = [(t, c) for t, c, e in rows if e == engine]
            if points:
                ax.scatter(*zip(*points), s=12, color=colour, zorder=3)
    handles, names = ax.get_legend_handles_labels()
    for engine, colour in ENGINE_COLOURS.items():
        handles.append(plt.Line2D([], [], marker="o", linestyle="", color=colour))
        names.append("found by " + engine)
    ax.legend(handles, names, fontsize="small")
    if args.log_time:
        ax.set_xscale("symlog", linthresh=0.1)
    if args.log_cost:
        ax.set_yscale("symlog", linthresh=1)
    ax.set_xlabel("%s seconds" % ("processor" if args.clock == "cpu" else "wall"))
    ax.set_ylabel("cost")
    ax.set_title(args.title or "cost over time")
    save(fig, args.output)


def score_at(rows, t, best, offset):
    """Score of the best cost at time t of a trace (0 before its first row)."""
    cost = None
    for seconds, c, _ in rows:
        if seconds > t:
            break
        cost = c
    return 0.0 if cost is None else quality.score(cost, best, offset)


def profile(instance_dirs, traces_dir, clock, grid):
    """The mean score over the scored instances at every time of `grid`,
    the number of them, and how many had no trace (counted with 0)."""
    curves = []
    missing = 0
    for directory in instance_dirs:
        refs = quality.reference_costs(directory)
        for rel, (best, _) in sorted(refs.items()):
            trace = os.path.join(traces_dir, quality.trace_name(directory, rel))
            rows = []
            if os.path.exists(trace):
                rows = quality.read_trace(trace, clock)
            else:
                missing += 1
            offset = quality.objective_offset(os.path.join(directory, rel))
            curves.append([score_at(rows, t, best, offset) for t in grid])
    if not curves:
        return [0.0 for _ in grid], 0, missing
    mean = [sum(c[i] for c in curves) / len(curves) for i in range(len(grid))]
    return mean, len(curves), missing


def plot_profile(args):
    fig, ax = figure()
    steps = 400
    grid = [args.limit * i / steps for i in range(steps + 1)]
    labels = args.label or [os.path.basename(os.path.normpath(d)) for d in args.traces]
    for traces_dir, label in zip(args.traces, labels):
        mean, count, missing = profile(args.instances, traces_dir, args.clock, grid)
        if missing:
            print("%s: %d of the %d scored instances have no trace; they count 0"
                  % (traces_dir, missing, count), file=sys.stderr)
        ax.plot(grid, mean, label="%s (%d instances)" % (label, count))
        print("%s: mean score %.3f at %g s" % (label, mean[-1], grid[-1]))
    ax.set_ylim(0, 1.02)
    ax.set_xlim(0, args.limit)
    ax.set_xlabel("%s seconds" % ("processor" if args.clock == "cpu" else "wall"))
    ax.set_ylabel("mean anytime score")
    ax.set_title(args.title or "score over time")
    ax.legend(fontsize="small", loc="lower right")
    save(fig, args.output)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = ap.add_subparsers(dest="command", required=True)
    cost = sub.add_parser("cost", help="cost over time of trace files")
    cost.add_argument("traces", nargs="+", metavar="TRACE.csv")
    cost.add_argument("--limit", type=float, default=0,
                      help="draw each line on to this time (the run's limit)")
    cost.add_argument("--log-time", action="store_true", help="a logarithmic time axis")
    cost.add_argument("--log-cost", action="store_true",
                      help="a logarithmic cost axis (linear within 1 of 0)")
    prof = sub.add_parser("profile", help="score over time of benchmark runs")
    prof.add_argument("--instances", action="append", required=True,
                      help="instance folder with its README of reference costs")
    prof.add_argument("--traces", action="append", required=True,
                      help="folder of a run's traces (bench/quality.py --traces)")
    prof.add_argument("--limit", type=float, default=30)
    for p in (cost, prof):
        p.add_argument("-o", "--output", required=True, help="the picture (PNG)")
        p.add_argument("--clock", choices=("cpu", "wall"), default="cpu")
        p.add_argument("--label", action="append", help="a legend entry per line, in order")
        p.add_argument("--title", default="")
    args = ap.parse_args()
    if args.command == "cost":
        plot_cost(args)
    else:
        plot_profile(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
